/*
 * Implements the suggest subcommand. ChorusFinder runs on a worker jthread while this thread pumps
 * the UI queue, turns an interrupt into a stop request and draws the progress that the finder
 * reports through an atomic. Once the worker is joined, a failure is rethrown, and otherwise the
 * suggestion's start and end are printed as times, followed by its description.
 */
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "analysis/ChorusFinder.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "document/TimeText.h"

namespace kestrune::cli {

namespace {

constexpr const char* kSynopsis =
    "suggest FILE [--max SECONDS]\n"
    "  SECONDS: the longest suggestion, 3 to 3600 (default 40, an iPhone's longest ringtone)";

constexpr const char* kDescription =
    "Finds the chorus of FILE: the section that repeats most (among equals, the more energetic),\n"
    "at its first whole occurrence, from the bar where it starts to the bar where it ends, and\n"
    "at most --max seconds long. Prints the start and the end as TIMEs on one line, as --start\n"
    "and --end take them, then a line saying what was found. When nothing repeats (speech,\n"
    "noise, a steady tone, silence) it prints the most energetic stretch of --max seconds and\n"
    "says so; a file shorter than 3 seconds is suggested whole.\n";

// The largest --max accepted, in seconds.
constexpr double kLongest = 3600.0;

// A decimal number of seconds ("40", "29.5") from 3 to kLongest.
std::optional<double> Seconds(const std::string& text) {
    // Refused when empty or over 16 characters, before any parsing.
    if (text.empty() || text.size() > 16) return std::nullopt;
    bool point = false;
    for (char c : text) {
        // Digits with at most one decimal point; a second point, a sign or a space fails, while
        // "40." and ".5" pass.
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // A lone point has no digits, so it is refused here.
    if (text == ".") return std::nullopt;
    const double v = std::strtod(text.c_str(), nullptr);
    // Checked against ChorusFinder's shortest length and kLongest, both inclusive; "2.5" or "4000"
    // fail.
    if (!(v >= ChorusFinder::ShortestSeconds && v <= kLongest)) return std::nullopt;
    return v;
}

}  // namespace

int RunSuggest(const std::vector<std::string>& args) {
    if (WantsHelp(args)) return PrintHelp(kSynopsis, kDescription);
    std::optional<std::string> file;
    // Without --max the suggestion is limited to ChorusFinder::RingtoneSeconds.
    double maxSeconds = ChorusFinder::RingtoneSeconds;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--max" && i + 1 < args.size()) {
            const auto v = Seconds(args[++i]);
            if (!v) {
                std::fprintf(stderr, "--max: \"%s\" is not a number of seconds from 3 to 3600\n",
                             args[i].c_str());
                return 2;
            }
            maxSeconds = *v;
        } else if (args[i].rfind("--", 0) == 0 || file) {
            return UsageError(kSynopsis);
        } else {
            file = args[i];
        }
    }
    if (!file) return UsageError(kSynopsis);

    CliSession session;
    if (!session.Load(*file)) return CliSession::Interrupted() ? 130 : 1;
    Twavefile& doc = session.doc;

    // The analysis runs on a thread of its own, as under the window; this thread stays the UI
    // thread: it pumps the queue, draws the progress and passes an interrupt on as a stop.
    std::atomic<int> percent{0};
    // The callback only stores the percentage; the loop below reads it and draws it, so nothing is
    // written to stderr from the worker.
    ChorusFinder finder(doc, maxSeconds, [&percent](int p) { percent = p; });
    // result and failure are written only by the worker and read only after it has been joined, so
    // they need no lock.
    std::optional<ChorusSuggestion> result;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    {
        // The jthread is joined when this block ends, which is why result and failure are read
        // after the closing brace.
        std::jthread worker([&](std::stop_token stop) {
            try {
                result = finder.Find(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            // Set last, after result or failure has been stored.
            done = true;
        });
        const bool bar = ::isatty(STDERR_FILENO) == 1;
        int shown = -1;
        while (!done) {
            // Runs the queued UI work, waking at least every 20 ms to check for an interrupt and a
            // new percentage.
            session.ui.waitAndProcess(std::chrono::milliseconds(20));
            // Requesting the stop again on later rounds has no further effect; the loop still
            // waits for the worker to finish.
            if (CliSession::Interrupted()) worker.request_stop();
            // Redrawn only when the percentage changes, and only when stderr is a terminal.
            if (bar && percent != shown) {
                shown = percent;
                DrawProgress("Listening", shown);
            }
        }
        // Moves past the progress line so the results start on a fresh line.
        if (bar && shown >= 0) std::fputc('\n', stderr);
    }
    // Rethrown while the session is still alive, so unwinding to main's handler also removes the
    // working files.
    if (failure) std::rethrow_exception(failure);
    // An empty result is reported as an interrupt, whether or not one arrived.
    if (!result || CliSession::Interrupted()) return 130;
    const std::uint32_t rate = doc.SampleRate();
    std::printf("%s %s\n", MsToTimeText(FramesToMs(result->start, rate)).c_str(),
                MsToTimeText(FramesToMs(result->end, rate)).c_str());
    std::printf("%s\n", result->text.c_str());
    return 0;
}

}  // namespace kestrune::cli
