/*
 * Implements the play subcommand through TPlayer, which runs on the session's UI queue. The player
 * is initialized before the file is loaded, the requested range is validated, and the player is
 * opened on that range of the document and started. This thread then pumps the queue every 50 ms
 * until OnPlayStatus reports that playback stopped or an interrupt arrives, redrawing the position
 * on stderr from OnPlayProcess. ScopedCallback objects tie the callbacks to this function's scope.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "document/TimeText.h"
#include "platform/ScopedCallback.h"
#include "playback/DirectSoundTypes.h"
#include "playback/EDirectXError.h"
#include "playback/TPlayer.h"

namespace kestrune::cli {

namespace {

constexpr const char* kSynopsis =
    "play FILE [--start TIME] [--end TIME]\n"
    "  TIME is minutes:seconds.milliseconds (0:30.000)";

constexpr const char* kDescription =
    "Plays the range of FILE between --start (default: the beginning) and --end (default: the\n"
    "end) through the default sound device, showing the position when stderr is a terminal.\n"
    "Ctrl+C stops it.\n";

// The layer's messages put "\r" between the call and its description.
void PrintSoundError(const std::exception& e) {
    // Each part of the message then gets its own line on stderr.
    std::string text = e.what();
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    if (WantsHelp(args)) return PrintHelp(kSynopsis, kDescription);
    std::string file;
    std::optional<std::string> startText, endText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--start" || args[i] == "--end") && i + 1 < args.size())
            (args[i] == "--start" ? startText : endText) = args[i + 1], ++i;
        else if (args[i].rfind("--", 0) == 0 || !file.empty())
            return UsageError(kSynopsis);
        else
            file = args[i];
    }
    if (file.empty()) return UsageError(kSynopsis);

    // The callbacks are removed (last declared, first destroyed) before the player and the
    // session go: the session's Close calls onReleasing.
    CliSession session;
    TPlayer player(session.ui);
    bool stopped = false;
    const ScopedCallback status(player.OnPlayStatus,
                                [&stopped](bool playing) { stopped = !playing; });
    try {
        // Initializing before the load makes a missing or failing sound device fail fast, before
        // the file is decoded.
        player.Initialize();
    } catch (const EDirectXError& e) {
        PrintSoundError(e);
        return 1;
    }
    if (!session.Load(file)) return CliSession::Interrupted() ? 130 : 1;
    Twavefile& doc = session.doc;
    // When the document releases its audio, the player is closed first.
    const ScopedCallback releasing(doc.onReleasing, [&player](Twavefile&) { player.Close(); });

    const auto range = session.ParseRange(startText, endText);
    if (!range) return 2;
    auto [start, end] = *range;
    // Unlike create, an empty range (start equal to end) is accepted here.
    if (end < start || end > doc.Frames()) {
        std::fprintf(stderr, "The range %s to %s is not inside the audio (00:00.000 to %s).\n",
                     MsToTimeText(FramesToMs(start, doc.SampleRate())).c_str(),
                     MsToTimeText(FramesToMs(end, doc.SampleRate())).c_str(),
                     MsToTimeText(FramesToMs(doc.Frames(), doc.SampleRate())).c_str());
        return 2;
    }

    const std::uint16_t c = doc.Channels();
    const bool show = ::isatty(STDERR_FILENO) == 1;
    const ScopedCallback process(player.OnPlayProcess, [&](std::int32_t index) {
        if (!show) return;
        // index counts bytes of 16-bit samples, c * 2 per frame; in stereo, index 17640 is 4410
        // frames past start.
        const auto frame = static_cast<std::uint32_t>(index) / (c * 2u) + start;
        std::fprintf(stderr, "\rPlaying %s / %s",
                     MsToTimeText(FramesToMs(frame, doc.SampleRate())).c_str(),
                     MsToTimeText(FramesToMs(end, doc.SampleRate())).c_str());
        std::fflush(stderr);
    });
    const TWaveFormatEx format = Pcm16Format(c, doc.SampleRate());
    try {
        // The offset is given in samples (start * c) and the length in bytes; one second of 44100
        // Hz stereo is 44100 * 2 * 2 = 176400 bytes.
        player.Open(doc, start * c, format, static_cast<std::int32_t>((end - start) * c * 2u));
        // Cleared right before Play, so only a status reported from here on can end the loop.
        stopped = false;
        player.Play();
        while (!stopped && !CliSession::Interrupted())
            session.ui.waitAndProcess(std::chrono::milliseconds(50));
        // Reached both when playback ends and after an interrupt, so the device is always shut
        // down before returning.
        player.Shutdown();
    } catch (const EDirectXError& e) {
        PrintSoundError(e);
        player.Shutdown();
        return 1;
    }
    if (show) std::fputc('\n', stderr);
    // An interrupt is reported as 130 even though playback itself stopped cleanly.
    return CliSession::Interrupted() ? 130 : 0;
}

}  // namespace kestrune::cli
