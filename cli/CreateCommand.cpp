/*
 * Implements the create subcommand. Parse turns the arguments into CreateOptions, and the output's
 * extension and existence are checked before anything is loaded. A CliSession then loads the
 * input, and the --start/--end range is validated and may be narrowed by TrimSilence and
 * SnapSelection under the store's shared lock. Each effect, and then --loudness, runs as one
 * document operation through Apply, which starts it, waits for it and checks the window's error
 * count. SaveRange finally exports just the range, and once that operation ends without errors the
 * output's path is printed on stdout.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <shared_mutex>
#include <tuple>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "codec/SampleWriterFactory.h"
#include "document/CleanEdges.h"
#include "document/LoudnessChangeText.h"
#include "document/TimeText.h"

namespace kestrune::cli {

namespace {

// Printed after "usage: kestrune-cli " by UsageError on bad arguments and by PrintHelp before
// kDescription.
constexpr const char* kSynopsis =
    "create INPUT OUTPUT [--start TIME] [--end TIME] [--force] [--title TEXT] [--snap]\n"
    "       [--trim-silence] [EFFECT…] [--loudness LUFS]\n"
    "  TIME is minutes:seconds.milliseconds (0:30.000); OUTPUT ends in .m4r, .m4a, .ogg, .mp3\n"
    "  or .wav. EFFECT, applied in the order given: --fade-in MS, --fade-out MS,\n"
    "  --smooth-edges, --normalize PERCENT (0-100), --amplify PERCENT (0-200), --reverse,\n"
    "  --invert";

constexpr const char* kDescription =
    "Makes OUTPUT from the range of INPUT between --start (default: the beginning) and --end\n"
    "(default: the end), in the format OUTPUT's extension names: .m4r (iPhone) or .m4a, AAC-LC\n"
    "at 128 kbit/s; .ogg (Android), Vorbis at quality 6; .mp3 (any phone), 192 kbit/s; .wav,\n"
    "16-bit PCM. The ringtone's title tag is --title (default: OUTPUT's name without its\n"
    "extension), its artist the source's; a .wav carries no tags. An existing OUTPUT is\n"
    "replaced only with --force.\n"
    "\n"
    "  --snap            move both ends of the range to the nearest point within 10 ms where\n"
    "                    the channels' sum crosses zero upwards, so the cut does not click\n"
    "  --trim-silence    move the ends inward past silence (every channel below -50 dBFS for\n"
    "                    at least 10 ms), before --snap\n"
    "  --smooth-edges    10 ms fades at both ends (--fade-in 10 --fade-out 10)\n"
    "  --loudness LUFS   after the effects, bring the range to this integrated loudness (EBU\n"
    "                    R128, -30 to -6, e.g. -14) by one gain, its true peak kept at -1 dBTP\n"
    "                    at most; says so when that ceiling stops the gain short of LUFS\n"
    "\n"
    "The effects apply to the range only, in the order given.\n";

// One step of the effect chain; CreateOptions keeps these in command-line order, and RunCreate
// applies them in that order.
struct Effect {
    std::string name;     // the option, e.g. "--fade-in"
    std::uint32_t value;  // milliseconds or percent; unused by --reverse and --invert
};

// Filled by Parse. Options given twice keep their last value, while effects accumulate; title
// stays empty without --title and is passed to SaveRange as it is.
struct CreateOptions {
    std::string input;
    std::string output;
    std::optional<std::string> start;
    std::optional<std::string> end;
    bool force = false;
    std::string title;
    bool snap = false;
    bool trimSilence = false;
    std::optional<double> loudness;  // LUFS
    std::vector<Effect> effects;
};

// The loudness a ringtone may be brought to (the window's dialog takes the same).
constexpr double kLeastLoudness = -30, kMostLoudness = -6;

// A decimal number such as "-14" or "-14.5".
std::optional<double> Decimal(const std::string& text) {
    // Empty text or text over 16 characters is refused before strtod sees it.
    if (text.empty() || text.size() > 16) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod must consume every character, so "-14dB" or "-14 " fail; "inf" and "nan" parse but
    // are refused by isfinite.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The highest value each effect option takes (the bounds of the window's effect dialog).
std::optional<std::uint32_t> EffectLimit(const std::string& name) {
    // A fade takes any millisecond count that fits 32 bits; RunCreate later cuts it down to the
    // range's length.
    if (name == "--fade-in" || name == "--fade-out") return UINT32_MAX;
    if (name == "--normalize") return 100;
    if (name == "--amplify") return 200;
    // No limit means the option is not a valued effect, so Parse goes on to its later branches.
    return std::nullopt;
}

// A whole decimal number from 0 to `limit`.
std::optional<std::uint32_t> Number(const std::string& text, std::uint32_t limit) {
    // At most 10 digits keeps v below 10^10, so the 64-bit accumulator cannot overflow;
    // "4294967296" passes the loop and is refused by the limit check.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        // Only digits are accepted: a sign, a space or a decimal point makes the value invalid,
        // e.g. "-5" or "+5".
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > limit) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Returns nothing on any bad usage; only the --loudness and effect-value failures print their own
// message first, and RunCreate then prints the synopsis.
std::optional<CreateOptions> Parse(const std::vector<std::string>& args) {
    CreateOptions o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--force") {
            o.force = true;
        } else if (a == "--snap") {
            o.snap = true;
        } else if (a == "--trim-silence") {
            o.trimSilence = true;
        } else if (a == "--smooth-edges") {
            // --smooth-edges is stored as two 10 ms fades at its position in the chain, so later
            // effects still follow it in order.
            o.effects.push_back({"--fade-in", 10});
            o.effects.push_back({"--fade-out", 10});
        } else if (a == "--title" && i + 1 < args.size()) {
            o.title = args[++i];
        } else if (a == "--loudness" && i + 1 < args.size()) {
            o.loudness = Decimal(args[++i]);
            // Accepted only from kLeastLoudness to kMostLoudness inclusive; "-5" or "loud" end the
            // parse here.
            if (!o.loudness || *o.loudness < kLeastLoudness || *o.loudness > kMostLoudness) {
                std::fprintf(stderr, "--loudness: \"%s\" is not a loudness from %g to %g LUFS\n",
                             args[i].c_str(), kLeastLoudness, kMostLoudness);
                return std::nullopt;
            }
        } else if ((a == "--start" || a == "--end") && i + 1 < args.size()) {
            (a == "--start" ? o.start : o.end) = args[++i];
        } else if (a == "--reverse" || a == "--invert") {
            // These effects take no value; 0 fills the field.
            o.effects.push_back({a, 0});
        } else if (const auto limit = EffectLimit(a); limit && i + 1 < args.size()) {
            // Number rejects values above the option's limit, e.g. "--amplify 250" fails against
            // 200 and "--normalize 101" against 100.
            const auto value = Number(args[++i], *limit);
            if (!value) {
                if (a == "--fade-in" || a == "--fade-out")
                    std::fprintf(stderr, "%s: \"%s\" is not a number of milliseconds\n", a.c_str(),
                                 args[i].c_str());
                else
                    std::fprintf(stderr, "%s: \"%s\" is not a percentage from 0 to %u\n", a.c_str(),
                                 args[i].c_str(), *limit);
                return std::nullopt;
            }
            o.effects.push_back({a, *value});
        } else if (a.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            positional.push_back(a);
        }
    }
    // Exactly two words that are not options: the first is INPUT, the second OUTPUT.
    if (positional.size() != 2) return std::nullopt;
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

// Runs one document operation to its end; false when it failed or the user interrupted.
template <typename Request>
bool Apply(CliSession& session, const char* label, Request request) {
    request();
    // request only starts the operation; WaitForOperation pumps the UI queue until it ends. The
    // error count covers the whole session, so once any error has been shown, every later Apply
    // also returns false.
    return session.WaitForOperation(label) && session.window.errors == 0 && session.doc.Ready();
}

int Failed(const CliSession&) {
    // 130 when the failure came from an interrupt, else 1, matching the exit statuses in
    // Commands.h.
    return CliSession::Interrupted() ? 130 : 1;
}

// What --loudness did, on stderr; above all when the true-peak ceiling held the gain back.
void ReportLoudness(const Twavefile::LoudnessChangeResult& r) {
    std::fprintf(stderr, "%s\n", LoudnessChangeText(r).c_str());
}

}  // namespace

int RunCreate(const std::vector<std::string>& args) {
    // Help is checked first, so --help anywhere wins over otherwise malformed arguments.
    if (WantsHelp(args)) return PrintHelp(kSynopsis, kDescription);
    const auto options = Parse(args);
    if (!options) return UsageError(kSynopsis);
    // Checked before the input is loaded, so a bad OUTPUT costs no decoding and counts as bad
    // usage (2).
    if (!IsOutputExtension(options->output)) {
        std::fprintf(stderr, "%s: the output must end in .m4r, .m4a, .ogg, .mp3 or .wav\n",
                     options->output.c_str());
        return 2;
    }
    struct stat st {};
    // stat succeeds for anything at the path, a directory included; without --force the command
    // stops with 1 before loading.
    if (!options->force && ::stat(options->output.c_str(), &st) == 0) {
        std::fprintf(stderr, "This file already exists. Overwrite?\n");
        std::fprintf(stderr, "%s (give --force to overwrite it)\n", options->output.c_str());
        return 1;
    }

    CliSession session;
    // Load has already reported the reason; an interrupt during loading gives 130.
    if (!session.Load(options->input)) return CliSession::Interrupted() ? 130 : 1;
    Twavefile& doc = session.doc;

    const auto range = session.ParseRange(options->start, options->end);
    // ParseRange has already printed why the range is invalid.
    if (!range) return 2;
    auto [start, end] = *range;
    // The audio's length as text, used only by the message below.
    const auto length = MsToTimeText(FramesToMs(doc.Frames(), doc.SampleRate()));
    if (end < start) {
        std::fprintf(stderr, "The range ends (%s) before it starts (%s).\n",
                     MsToTimeText(FramesToMs(end, doc.SampleRate())).c_str(),
                     MsToTimeText(FramesToMs(start, doc.SampleRate())).c_str());
        return 2;
    }
    // Equal ends would export nothing, so this is refused as bad usage rather than writing an
    // empty file.
    if (end == start) {
        std::fprintf(stderr, "The range is empty (%s to %s): there is nothing to create.\n",
                     MsToTimeText(FramesToMs(start, doc.SampleRate())).c_str(),
                     MsToTimeText(FramesToMs(end, doc.SampleRate())).c_str());
        return 2;
    }
    // Keeps every effect and the export inside the audio; both ends are frame indices in the
    // loaded document.
    if (end > doc.Frames()) {
        std::fprintf(stderr, "The range (to %s) reaches past the end of the audio (%s).\n",
                     MsToTimeText(FramesToMs(end, doc.SampleRate())).c_str(), length.c_str());
        return 2;
    }

    // The shared lock keeps the samples from being rewritten while TrimSilence and SnapSelection
    // read them through Current.
    if (options->trimSilence || options->snap) {
        // The ends move before anything is cut, inside the range asked for.
        std::shared_lock lock(doc.StoreLock());
        // Trimming runs first, so --snap looks for a crossing near the already trimmed ends.
        if (options->trimSilence)
            std::tie(start, end) =
                TrimSilence(*doc.Current(), doc.Channels(), doc.SampleRate(), start, end);
        if (options->snap)
            std::tie(start, end) = SnapSelection(*doc.Current(), doc.Channels(), doc.SampleRate(),
                                                 doc.Frames(), start, end);
    }

    // Skipped when there is nothing to apply, so the document is left as it was loaded.
    if (!options->effects.empty() || options->loudness) {
        // Every effect acts on the range alone: it changes exactly the audio that becomes the
        // ringtone, and the rest of the document is never rewritten for nothing.
        for (const Effect& e : options->effects) {
            // The effect's length in frames, cut to the range, so a fade never starts before start
            // or runs past end; for example a 5000 ms fade on a range of 88200 frames gets n =
            // 88200 at most. Percentage effects compute n but do not use it.
            const std::uint32_t n = std::min(MsToFrames(e.value, doc.SampleRate()), end - start);
            bool ok = true;
            if (e.name == "--fade-in")
                ok = Apply(session, "Fade in", [&] { doc.FadeIn(start, start + n); });
            else if (e.name == "--fade-out")
                ok = Apply(session, "Fade out", [&] { doc.FadeOut(end - n, end); });
            else if (e.name == "--normalize")
                ok = Apply(session, "Normalize",
                           [&] { doc.Normalize(static_cast<std::int32_t>(e.value), start, end); });
            else if (e.name == "--amplify")
                ok = Apply(session, "Amplify", [&] { doc.Amplify(e.value, start, end); });
            else if (e.name == "--reverse")
                ok = Apply(session, "Reverse", [&] { doc.Reverse(start, end); });
            else if (e.name == "--invert")
                ok = Apply(session, "Invert", [&] { doc.Invert(start, end); });
            // The first failed step ends the command; the session's destructor still removes the
            // working files.
            if (!ok) return Failed(session);
        }
        if (options->loudness) {
            if (!Apply(session, "Loudness",
                       [&] { doc.NormalizeLoudness(start, end, *options->loudness); }))
                return Failed(session);
            // Printed only after the operation succeeded, from the result the document kept.
            ReportLoudness(doc.LoudnessChange());
        }
    }

    std::error_code ec;
    // On failure ec is set and the path given on the command line is used instead, both for the
    // export and for the line printed at the end.
    const std::string output = std::filesystem::absolute(options->output, ec).string();
    // False means the export could not even be started; a failure during it shows up as a window
    // error after the wait.
    if (!doc.SaveRange(ec ? options->output : output, start, end, options->title)) {
        std::fprintf(stderr, "Could not start the export to %s.\n", options->output.c_str());
        return 1;
    }
    // An interrupt during the export cancels it and gives 130.
    if (!session.WaitForOperation("Creating")) return 130;
    if (session.window.errors > 0) return 1;
    // The path printed is the same one that was handed to SaveRange.
    std::printf("%s\n", (ec ? options->output : output).c_str());
    return 0;
}

}  // namespace kestrune::cli
