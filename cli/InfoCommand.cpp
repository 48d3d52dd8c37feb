/*
 * Implements the info subcommand. It reads FILE and the loudness options, loads the file in a
 * CliSession and prints the document's properties as "name: value" lines on stdout. With
 * --loudness it also measures the integrated loudness and true peak of the chosen range under the
 * store's shared lock, on this thread.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <shared_mutex>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "document/LoudnessMeter.h"

namespace kestrune::cli {

namespace {
constexpr const char* kSynopsis = "info FILE [--loudness [--start TIME] [--end TIME]]";
constexpr const char* kDescription =
    "Loads FILE as the window would and prints its channels, sample rate, frames, duration in\n"
    "seconds, peak sample, title and artist, one \"name: value\" line each.\n"
    "\n"
    "  --loudness   also print the integrated loudness (\"loudness: -14.0 LUFS\") and the true\n"
    "               peak (\"truepeak: -1.0 dBTP\") by EBU R128, of the whole file or of the\n"
    "               range from --start to --end (TIME is minutes:seconds.milliseconds); -inf\n"
    "               when the audio is too short (under 0.4 s) or too quiet to measure\n";

// A non-finite value prints as "-inf UNIT"; any other is rounded to one decimal, e.g. -14.04 with
// "LUFS" gives "-14.0 LUFS".
std::string Level(double value, const char* unit) {
    if (!std::isfinite(value)) return std::string("-inf ") + unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}
}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    if (WantsHelp(args)) return PrintHelp(kSynopsis, kDescription);
    std::string file;
    bool loudness = false;
    std::optional<std::string> startText, endText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--loudness") {
            loudness = true;
        } else if ((args[i] == "--start" || args[i] == "--end") && i + 1 < args.size()) {
            (args[i] == "--start" ? startText : endText) = args[i + 1];
            // Skips the value just taken, so a time such as "0:30.000" is never read as FILE.
            ++i;
        } else if (args[i].rfind("--", 0) == 0 || !file.empty()) {
            return UsageError(kSynopsis);
        } else {
            file = args[i];
        }
    }
    // A range only makes sense for a measurement, so --start or --end without --loudness is bad
    // usage.
    if (file.empty() || ((startText || endText) && !loudness)) return UsageError(kSynopsis);
    CliSession session;
    if (!session.Load(file)) return CliSession::Interrupted() ? 130 : 1;
    Twavefile& doc = session.doc;
    const auto range = session.ParseRange(startText, endText);
    if (!range) return 2;
    const auto [start, end] = *range;
    // Only the order is checked; an empty range is measured and, being too short, prints -inf.
    if (end < start) {
        std::fprintf(stderr, "The range ends before it starts.\n");
        return 2;
    }
    std::printf("channels: %u\n", doc.Channels());
    std::printf("samplerate: %u\n", doc.SampleRate());
    std::printf("frames: %u\n", doc.Frames());
    std::printf("duration: %.3f\n", doc.Duration());
    std::printf("peak: %d\n", doc.Peak());
    std::printf("title: %s\n", doc.Title().c_str());
    std::printf("artist: %s\n", doc.Artist().c_str());
    if (loudness) {
        // A stop flag that is never set: the measurement runs on this thread and always runs to
        // its end.
        const std::atomic<bool> never{false};
        std::optional<Loudness> measured;
        // An empty document is not measured at all and prints -inf for both values.
        if (doc.Frames() > 0) {
            std::shared_lock lock(doc.StoreLock());
            measured = LoudnessMeter::Measure(*doc.Current(), doc.Channels(), doc.SampleRate(),
                                              start, end, never);
        }
        // An empty result from the meter also falls back to -inf for both values.
        const Loudness l = measured.value_or(Loudness{-INFINITY, -INFINITY});
        std::printf("loudness: %s\n", Level(l.integrated, "LUFS").c_str());
        std::printf("truepeak: %s\n", Level(l.truePeak, "dBTP").c_str());
    }
    return 0;
}

}  // namespace kestrune::cli
