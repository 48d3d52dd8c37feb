#include <cstdio>

#include "cli/CliSession.h"
#include "cli/Commands.h"

namespace kestrune::cli {

namespace {
constexpr const char* kSynopsis = "info FILE";
constexpr const char* kDescription =
    "Loads FILE as the window would and prints its channels, sample rate, frames, duration in\n"
    "seconds, peak sample, title and artist, one \"name: value\" line each.\n";
}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    if (WantsHelp(args)) return PrintHelp(kSynopsis, kDescription);
    if (args.size() != 1) return UsageError(kSynopsis);
    CliSession session;
    if (!session.Load(args[0])) return CliSession::Interrupted() ? 130 : 1;
    const Twavefile& doc = session.doc;
    std::printf("channels: %u\n", doc.Channels());
    std::printf("samplerate: %u\n", doc.SampleRate());
    std::printf("frames: %u\n", doc.Frames());
    std::printf("duration: %.3f\n", doc.Duration());
    std::printf("peak: %d\n", doc.Peak());
    std::printf("title: %s\n", doc.Title().c_str());
    std::printf("artist: %s\n", doc.Artist().c_str());
    return 0;
}

}  // namespace kestrune::cli
