// kestrune-cli: the headless front end over Kestrune's engine.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/Commands.h"
#include "codec/CodecLibrary.h"
#include "platform/FailureText.h"

namespace kestrune::cli {

int UsageError(const char* synopsis) {
    std::fprintf(stderr, "usage: kestrune-cli %s\n", synopsis);
    return 2;
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int PrintHelp(const char* synopsis, const char* description) {
    std::printf("usage: kestrune-cli %s\n\n%s", synopsis, description);
    return 0;
}

}  // namespace kestrune::cli

namespace {

// The usage of every command, printed on stdout with --help and on stderr for a bad command.
constexpr const char* kUsage =
    "usage: kestrune-cli info FILE [--loudness [--start TIME] [--end TIME]]\n"
    "       kestrune-cli create INPUT OUTPUT [--start TIME] [--end TIME] [--force]\n"
    "                   [--title TEXT] [--snap] [--trim-silence] [EFFECT…] [--loudness LUFS]\n"
    "       kestrune-cli play FILE [--start TIME] [--end TIME]\n"
    "       kestrune-cli suggest FILE [--max SECONDS]\n"
    "       kestrune-cli --version\n"
    "       kestrune-cli [COMMAND] --help\n";

// Follows kUsage only for a top-level --help.
constexpr const char* kHelp =
    "\n"
    "Kestrune's engine without its window: turns a fragment of an audio file into a phone\n"
    "ringtone.\n"
    "\n"
    "  info     print what Kestrune reads from an audio file (--loudness: and how loud it is)\n"
    "  create   write a range of an audio file, with effects, as a ringtone: .m4r or .m4a\n"
    "           (iPhone), .ogg (Android), .mp3 (any phone) or .wav\n"
    "  play     play a range of an audio file\n"
    "  suggest  find the chorus of a song and print its start and end as TIMEs\n"
    "\n"
    "TIME is minutes:seconds.milliseconds, e.g. 0:30.000. Exit status: 0 done, 1 failed,\n"
    "2 bad usage, 130 interrupted. \"kestrune-cli COMMAND --help\" describes a command.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune::cli;
    // The words after the command; with no command at all both ends are argv + argc, so args is
    // empty.
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    kestrune::QuietCodecLibraryLog();
    // Each known command maps to its Run function; any other word, or none, leaves run null.
    int (*run)(const std::vector<std::string>&) = command == "info"      ? RunInfo
                                                  : command == "create"  ? RunCreate
                                                  : command == "play"    ? RunPlay
                                                  : command == "suggest" ? RunSuggest
                                                                         : nullptr;
    if (run != nullptr) {
        // Stays 1 when the command throws, so an unexpected failure still exits with "failed".
        int status = 1;
        try {
            // A failure the commands do not expect still unwinds their sessions, which delete
            // the working files.
            status = run(args);
        } catch (const std::exception&) {
            std::fprintf(stderr, "%s\n", kestrune::FailureText(std::current_exception()).c_str());
        }
        if (status == 130) std::fputs("Interrupted\n", stderr);
        return status;
    }
    // Top-level help only when nothing follows it; "kestrune-cli --help info" falls through to the
    // usage error.
    if ((command == "--help" || command == "-h") && args.empty()) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    // Also prints the codec library versions next to the product's name and version.
    if (command == "--version" && args.empty()) {
        std::printf("%s %s (%s)\n", KESTRUNE_PRODUCT_NAME, KESTRUNE_FILE_VERSION,
                    kestrune::CodecLibraryVersions().c_str());
        return 0;
    }
    // A missing or unknown command prints every synopsis on stderr and exits with 2.
    std::fputs(kUsage, stderr);
    return 2;
}
