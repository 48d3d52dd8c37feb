#include "cli/CliSession.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "document/TimeText.h"

namespace kestrune::cli {

namespace {

// The kernel runs the handler on whichever thread it picks (a decoding thread as often as the
// main one): a lock-free atomic, not a volatile flag, carries the interrupt between threads.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignal(int) {
    interrupted.store(true);
}

}  // namespace

void DrawProgress(const char* label, int percent) {
    constexpr int width = 30;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r%-10s [%.*s%*s] %3d%%", label, filled, "##############################",
                 width - filled, "", percent);
    std::fflush(stderr);
}

void ConsoleWindow::ShowError(const std::string& message) {
    ++errors;
    std::fprintf(stderr, "%s\n", message.c_str());
}

void ConsoleWindow::ShowWarning(const std::string& text, const std::string&) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

CliSession::CliSession() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A job killed outright leaves its working files listed, for the window to clean up.
    doc.KeepRecoveryManifest(false);
    // The command line never undoes: each edit replaces the working copy.
    doc.SetKeepsHistory(false);
}

CliSession::~CliSession() {
    // A running operation (cancelled on an interrupt) ends first; then every working file goes.
    while (doc.Busy()) ui.waitAndProcess(std::chrono::milliseconds(20));
    doc.Close();
}

bool CliSession::Interrupted() {
    return interrupted.load();
}

bool CliSession::WaitForOperation(const char* label) {
    const bool bar = ::isatty(STDERR_FILENO) == 1;
    int shown = -1;
    while (doc.Busy()) {
        // An interrupt stops the operation at its next block.
        if (Interrupted()) doc.Cancel();
        ui.waitAndProcess(std::chrono::milliseconds(20));
        if (bar && doc.Busy() && doc.Progress() != shown) {
            shown = doc.Progress();
            DrawProgress(label, shown);
        }
    }
    if (bar && shown >= 0) {
        DrawProgress(label, 100);
        std::fputc('\n', stderr);
    }
    return !Interrupted();
}

bool CliSession::Load(const std::string& path) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).string();
    doc.Open(ec ? path : full);
    return WaitForOperation("Loading") && doc.Ready();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> CliSession::ParseRange(
    const std::optional<std::string>& startText, const std::optional<std::string>& endText) const {
    std::uint32_t start = 0, end = doc.Frames();
    for (const auto& [option, text, frame] :
         {std::tuple{"--start", &startText, &start}, std::tuple{"--end", &endText, &end}}) {
        if (!*text) continue;
        const auto f = ParseTimeOption(option, **text, doc.SampleRate(), doc.Frames());
        if (!f) return std::nullopt;
        *frame = *f;
    }
    return std::pair{start, end};
}

std::optional<std::uint32_t> ParseTimeOption(const std::string& option, const std::string& value,
                                             std::uint32_t rate, std::uint32_t frames) {
    const auto ms = TimeTextValue(value);
    if (!ms) {
        std::fprintf(stderr,
                     "%s: \"%s\" is not a time; write minutes:seconds.milliseconds, "
                     "e.g. 0:30.000\n",
                     option.c_str(), value.c_str());
        return std::nullopt;
    }
    const std::string length = MsToTimeText(FramesToMs(frames, rate));
    // A time past 32-bit milliseconds, or past 32-bit frames, is past any audio's end; the
    // length as Kestrune prints it selects to the end.
    const std::uint32_t at = *ms > UINT32_MAX
                                 ? UINT32_MAX
                                 : MsToFramesWithin(static_cast<std::uint32_t>(*ms), rate, frames);
    if (at > frames) {
        std::fprintf(stderr, "%s: %s is past the end of the audio (%s).\n", option.c_str(),
                     value.c_str(), length.c_str());
        return std::nullopt;
    }
    return at;
}

}  // namespace kestrune::cli
