// kestrune-cli as a user runs it: output, exit codes, and no working file left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "document/TimeText.h"
#include "tests/analysis/SongMaker.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

// The exit status is -1 when the process did not exit normally; out and err hold its captured
// standard output and standard error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Uses two folders: files holds inputs and outputs, and work is the TMPDIR the program sees, so
// work.list() shows any working file left behind.
class Cli : public ::testing::Test {
  protected:
    // Runs kestrune-cli with `args` (shell words) and TMPDIR set to the working folder.
    Result Run(const std::string& args, const std::string& env = "") {
        const std::string out = files.file("stdout"), err = files.file("stderr");
        // KESTRUNE_CLI joins the string by literal adjacency. env comes first so variables such as
        // SDL_AUDIODRIVER reach the program. args go to the shell as written, so callers quote
        // words containing spaces themselves. Standard input from /dev/null leaves nothing for a
        // prompt to read.
        const std::string cmd = env + " TMPDIR='" + work.path() + "' " KESTRUNE_CLI " " + args +
                                " >'" + out + "' 2>'" + err + "' </dev/null";
        Result r;
        const int raw = std::system(cmd.c_str());
        // A run ended by a signal counts as -1, which matches no expected exit code.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }
    // Reads the whole file; a file that cannot be opened yields an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Makes a 3 s, 440 Hz sine with ffmpeg's lavfi source; extra carries output options such as
    // rate, channels and tags, placed before the output path.
    void Tone(const std::string& name, const std::string& extra = "") {
        const std::string cmd =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "sine=frequency=440:duration=3 " +
            extra + " '" + files.file(name) + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    TestDir files;
    TestDir work;
};

TEST_F(Cli, InfoPrintsTheDocument) {
    // A 48000 Hz input is reported with samplerate 44100 and 132300 frames, which is 3 s at 44.1
    // kHz.
    Tone("a.flac", "-ar 48000 -ac 2 -metadata title=Grüße -metadata artist=Me");
    const Result r = Run("info " + files.file("a.flac"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The peak depends on the decoder's rounding; every other line is exact.
    const auto peak = r.out.find("peak: ");
    ASSERT_NE(peak, std::string::npos);
    // The +6 skips "peak: "; the peak only has to exceed 2000.
    EXPECT_GT(std::atoi(r.out.c_str() + peak + 6), 2000);
    // Removes the peak line, from its start to just past its newline, so that the rest can be
    // compared exactly.
    const std::string rest = r.out.substr(0, peak) + r.out.substr(r.out.find('\n', peak) + 1);
    EXPECT_EQ(rest,
              "channels: 2\nsamplerate: 44100\nframes: 132300\nduration: 3.000\n"
              "title: Grüße\nartist: Me\n");
    // No working file remains in TMPDIR after info.
    EXPECT_TRUE(work.list().empty());
}

TEST_F(Cli, FailuresAndBadUsageExitWithTheirCodes) {
    std::ofstream(files.file("text.mp3")) << "not audio";
    const Result bad = Run("info " + files.file("text.mp3"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Could not import audio file. Format not supported or file broken\n");
    // A missing argument, an unknown command and a wrong argument count are usage errors with
    // status 2; a file that cannot be imported gives status 1.
    EXPECT_EQ(Run("info").status, 2);
    EXPECT_EQ(Run("frobnicate x").status, 2);
    EXPECT_EQ(Run("create only-one-arg").status, 2);
    EXPECT_TRUE(work.list().empty());
}

TEST_F(Cli, HelpPrintsTheUsageOnStdoutAndSucceeds) {
    // Each help form, whether top-level or per command and even after other options, prints usage
    // on stdout with an empty stderr and status 0.
    const std::pair<const char*, const char*> cases[] = {
        {"--help", "kestrune-cli create INPUT OUTPUT"},
        {"-h", "kestrune-cli play FILE"},
        {"info --help", "usage: kestrune-cli info FILE"},
        {"create --help", "usage: kestrune-cli create INPUT OUTPUT"},
        {"create a.wav b.m4r --fade-in 10 -h", "--normalize PERCENT"},
        {"play --help", "usage: kestrune-cli play FILE"},
        {"suggest --help", "usage: kestrune-cli suggest FILE [--max SECONDS]"},
    };
    for (const auto& [args, text] : cases) {
        SCOPED_TRACE(args);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(work.list().empty());
}

// `cmake --install` puts the program and its manual page where GNUInstallDirs says.
TEST_F(Cli, InstallPutsTheProgramAndItsManualPage) {
    const std::string prefix = files.file("prefix");
    const std::string cmd = "cmake --install '" KESTRUNE_BUILD_DIR "' --prefix '" + prefix +
                            "' --component Unspecified >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // X_OK checks that the installed program is executable.
    EXPECT_EQ(::access((prefix + "/bin/kestrune-cli").c_str(), X_OK), 0);
    // The page is installed compressed; man reads it as it is.
    const std::string plain = files.file("kestrune-cli.1");
    ASSERT_EQ(
        std::system(("gzip -dc '" + prefix + "/share/man/man1/kestrune-cli.1.gz' >'" + plain + "'")
                        .c_str()),
        0);
    const std::string page = Slurp(plain);
    EXPECT_NE(page.find(".TH KESTRUNE-CLI 1"), std::string::npos);
    // The page is well-formed: groff formats it with every warning on and says nothing.
    const std::string warnings = files.file("groff-warnings");
    // -z throws away the formatted output so only warnings reach the file, and -ww turns all
    // warnings on.
    EXPECT_EQ(std::system(("groff -ww -man -z '" + plain + "' 2>'" + warnings + "'").c_str()), 0);
    EXPECT_EQ(Slurp(warnings), "");
}

TEST_F(Cli, CreateExportsTheRangeAndRefusesBadRanges) {
    Tone("a.wav", "-ac 1");
    const std::string in = files.file("a.wav");
    const std::string out = files.file("r.wav");
    // 1.000 to 2.500 is 1.5 s, or 66150 mono frames at 44100 Hz; the two time texts show that one-
    // and two-digit minutes are both accepted.
    Result r = Run("create " + in + " " + out + " --start 0:01.000 --end 00:02.500");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadWavSamples(out).size(), 66150u);  // 1.5 s of mono

    // Without --force an existing output is refused with status 1; with --force, the full 3 s of
    // 132300 frames replaces the file.
    r = Run("create " + in + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("This file already exists. Overwrite?"), std::string::npos);
    EXPECT_EQ(Run("create " + in + " " + out + " --force").status, 0);
    EXPECT_EQ(test::ReadWavSamples(out).size(), 132300u);

    // Times past the end (also those whose frames or milliseconds pass 32 bits, which must never
    // wrap round to a time inside the audio), malformed times and bad ranges.
    const std::pair<const char*, const char*> refused[] = {
        {"--start 0:02.000 --end 0:01.000", "ends"},
        {"--end 0:03.001", "past the end of the audio (00:03.000)"},
        {"--start 9:00.000", "past the end"},
        {"--end 1623:12.052", "--end: 1623:12.052 is past the end of the audio (00:03.000)"},
        {"--end 71582:47.296", "past the end"},
        {"--start 99999999999999:00.000", "past the end"},
        {"--start 1:2", "is not a time"},
        {"--end", "usage"},
    };
    // Each refusal exits with 2 and names its cause. 1623:12.052 is 97,392,052 ms, about
    // 4,294,989,493 frames at 44.1 kHz, just past 2^32, which would wrap to about 22,197 frames.
    // 71582:47.296 is exactly 2^32 ms, which would wrap to 0. Both wrapped values fall inside the
    // 3 s audio.
    for (const auto& [range, message] : refused) {
        SCOPED_TRACE(range);
        r = Run("create " + in + " " + files.file("x.m4r") + " " + range);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // A .flac output name is a usage error even with a valid range.
    EXPECT_EQ(Run("create " + in + " " + files.file("x.flac")).status, 2);
    // None of the refused runs left x.m4r behind.
    EXPECT_FALSE(test::FileExists(files.file("x.m4r")));
    EXPECT_TRUE(work.list().empty());
}

// 0.100 to 0.200 s is frames 4410 to 8820, giving 4410 output frames. The effects apply in
// command-line order: reverse, then a 10 ms fade-in of 441 frames, then invert.
TEST_F(Cli, EffectsApplyInOrderToTheExportedRangeOnly) {
    // A mono ramp: the decoder's ×32767/32768 scaling keeps small integers exact.
    std::vector<std::int16_t> ramp(44100);
    // Values 0 to 999 repeat every 1000 frames, so each output sample can be traced to one source
    // frame.
    for (int i = 0; i < 44100; ++i) ramp[i] = static_cast<std::int16_t>(i % 1000);
    test::WriteWav(files.file("ramp.wav"), 1, ramp);
    const std::string in = files.file("ramp.wav"), out = files.file("fx.wav");
    Result r = Run("create " + in + " " + out +
                   " --start 0:00.100 --end 0:00.200 --reverse --fade-in 10 --invert");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = test::ReadWavSamples(out);
    ASSERT_EQ(got.size(), 4410u);
    const auto source = test::ReadWavSamples(in);
    EXPECT_EQ(got[0], 0);           // the fade starts silent
    const std::size_t last = 4409;  // outside the 441-frame fade: reversed and inverted
    // After reversal, the last output frame is the first frame of the range, source frame 4410,
    // negated by invert; the ±1 covers rounding.
    EXPECT_NEAR(got[last], -source[4410], 1);
    // Output frame 1000 comes from source frame 4410 + 4409 - 1000 = 7819, past the fade, and is
    // negated.
    EXPECT_NEAR(got[1000], -source[4410 + 4409 - 1000], 1);

    // Out-of-range percentages, a fade that is not a number, and --normalize with no value all
    // fail with status 2 and an error message.
    for (const char* bad : {"--normalize 101", "--amplify 201", "--amplify -1", "--fade-in x",
                            "--reverse --normalize"}) {
        SCOPED_TRACE(bad);
        r = Run("create " + in + " " + out + " --force " + bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(r.err.empty());
    }
    // A range whose start equals its end is empty and is refused.
    EXPECT_EQ(
        Run("create " + in + " " + files.file("e.wav") + " --start 0:00.100 --end 0:00.100").status,
        2);
    EXPECT_TRUE(work.list().empty());
}

// FFmpeg's own EBU R128 meter, run on `path`: integrated loudness (LUFS) and true peak (dBTP).
std::pair<double, double> FfmpegLoudness(const std::string& path) {
    // -f null - discards the audio; 2>&1 captures the meter's report, which ffmpeg writes to
    // standard error.
    const std::string cmd = "ffmpeg -nostdin -nostats -hide_banner -i '" + path +
                            "' -af ebur128=peak=true -f null - 2>&1";
    // pclose as the deleter closes the pipe on every return; a failed popen leaves p null, and the
    // loop then reads nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::string text;
    char buffer[4096];
    while (p && std::fgets(buffer, sizeof buffer, p.get())) text += buffer;
    // The summary at the end: "I:  -14.0 LUFS" and "Peak:  -1.0 dBFS".
    const auto summary = text.rfind("Summary:");
    // The search starts at the last "Summary:" so earlier per-frame readings are skipped; the
    // numbers are read just past their labels, at +2 and +5.
    const auto i = text.find("I:", summary), peak = text.find("Peak:", summary);
    // A missing summary yields NaN for both values, which fails any EXPECT_NEAR against them.
    if (summary == std::string::npos || i == std::string::npos || peak == std::string::npos)
        return {NAN, NAN};
    return {std::atof(text.c_str() + i + 2), std::atof(text.c_str() + peak + 5)};
}

// The value of the "name: number unit" line of `out`.
double Field(const std::string& out, const std::string& name) {
    const auto at = out.find(name + ": ");
    // The +2 skips ": "; a missing field yields NaN, so comparisons against it fail.
    return at == std::string::npos ? NAN : std::atof(out.c_str() + at + name.size() + 2);
}

// Every phone's format by its extension, titled as asked and with the source's artist.
TEST_F(Cli, CreateWritesEachPhonesFormatWithItsTitle) {
    // The source carries the tags artist Me and title Source. Each output must take its title from
    // --title and keep the artist.
    Tone("in.flac", "-ac 2 -metadata artist=Me -metadata title=Source");
    const std::pair<const char*, const char*> formats[] = {
        {"ring.m4r", "aac"}, {"ring.m4a", "aac"}, {"ring.ogg", "vorbis"}, {"ring.mp3", "mp3"}};
    for (const auto& [name, codec] : formats) {
        SCOPED_TRACE(name);
        const std::string out = files.file(name);
        const Result r = Run("create " + files.file("in.flac") + " " + out +
                             " --end 0:01.000 --title 'Ring Ring'");
        ASSERT_EQ(r.status, 0) << r.err;
        // Tags are requested from both the format and the streams. The text is then lower-cased,
        // so the checks ignore case in both keys and values.
        const std::string probe =
            "ffprobe -v error -show_entries stream=codec_name:format_tags:"
            "stream_tags -of default=nw=1 '" +
            out + "' > '" + files.file("probe") + "'";
        ASSERT_EQ(std::system(probe.c_str()), 0);
        std::string tags = Slurp(files.file("probe"));
        std::transform(tags.begin(), tags.end(), tags.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(tags.find(std::string("codec_name=") + codec), std::string::npos) << tags;
        EXPECT_NE(tags.find("tag:title=ring ring"), std::string::npos) << tags;
        EXPECT_NE(tags.find("tag:artist=me"), std::string::npos) << tags;
    }
    EXPECT_TRUE(work.list().empty());
}

// --loudness, judged by FFmpeg's meter: the ringtone at the target, the WAV's true peak under
// the ceiling; a file whose peaks hold the gain back says so. info --loudness agrees with FFmpeg.
TEST_F(Cli, LoudnessReachesTheTargetByFfmpegsMeterOrSaysWhyNot) {
    const std::string quiet = files.file("quiet.wav"), bursts = files.file("bursts.wav");
    // quiet is 12 s of low-level stereo sines. bursts is a 1 kHz tone at 0.5 that is on for 2 ms
    // in every 0.5 s, so its peaks are high while its average loudness stays low.
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "'aevalsrc=0.03*sin(2*PI*440*t)+0.02*sin(2*PI*1250*t)*sin(2*PI*0.5*t)|"
        "0.03*sin(2*PI*660*t)+0.01*sin(2*PI*3000*t):d=12:s=44100' '" +
        quiet +
        "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "'aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\\,0.5)\\,0.002):d=6:s=44100' -ac 2 '" +
        bursts + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);

    Result r = Run("info " + quiet + " --loudness");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto [lufs, peak] = FfmpegLoudness(quiet);
    // The program's loudness and true peak must each lie within 0.2 of ffmpeg's readings.
    EXPECT_NEAR(Field(r.out, "loudness"), lufs, 0.2) << r.out;
    EXPECT_NEAR(Field(r.out, "truepeak"), peak, 0.2) << r.out;
    r = Run("info " + quiet + " --loudness --start 0:02.000 --end 0:04.000");
    ASSERT_EQ(r.status, 0) << r.err;
    // A 2 s stretch measures differently from the whole file, which shows that --start and --end
    // limit the measurement.
    EXPECT_NE(Field(r.out, "loudness"), lufs);

    for (const char* name : {"loud.m4r", "loud.wav"}) {
        SCOPED_TRACE(name);
        const std::string out = files.file(name);
        r = Run("create " + quiet + " " + out + " --loudness -14");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto [i, tp] = FfmpegLoudness(out);
        EXPECT_NEAR(i, -14, 0.5);
        if (std::string(name).ends_with(".wav")) {
            // Only the WAV's true peak is held at or below -0.9 dBTP; the m4r is judged on
            // loudness alone.
            EXPECT_LE(tp, -0.9);
        }
    }

    const std::string limited = files.file("limited.wav");
    r = Run("create " + bursts + " " + limited + " --loudness -14");
    ASSERT_EQ(r.status, 0) << r.err;
    // The peaks stop the gain before -14 LUFS is reached. The run still succeeds, and stderr
    // states how short the result falls.
    EXPECT_NE(r.err.find("short of the -14.0 LUFS asked for"), std::string::npos) << r.err;
    const auto [i, tp] = FfmpegLoudness(limited);
    EXPECT_LT(i, -15);
    EXPECT_LE(tp, -0.9);
    // The true peak lands between -1.5 and -0.9 dBTP, showing that the gain went as far as the
    // peaks allowed.
    EXPECT_GT(tp, -1.5);

    // -31 and -5 are refused as targets, as are a word and a missing value.
    for (const char* bad : {"--loudness -31", "--loudness -5", "--loudness loud", "--loudness"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Run("create " + quiet + " " + files.file("x.m4r") + " " + bad).status, 2);
    }
    EXPECT_TRUE(work.list().empty());
}

// --snap puts both ends on upward zero crossings; --trim-silence drops the silence around a tone;
// --smooth-edges is the two 10 ms fades.
TEST_F(Cli, CleanEdgesMoveTheEndsAndSmoothThem) {
    // 441 Hz: a period of 100 frames, rising through zero between frames 37 and 38 of each.
    std::vector<std::int16_t> sine;
    // Sample n is a sine shifted by 37.5 frames, so in each 100-frame period it rises through zero
    // between frames 37 and 38, for example between 44137 and 44138.
    for (int n = 0; n < 3 * 44100; ++n)
        sine.push_back(static_cast<std::int16_t>(
            std::lround(10000 * std::sin(2 * std::numbers::pi * (n - 37.5) / 100))));
    test::WriteWav(files.file("sine.wav"), 1, sine);
    const std::string snapped = files.file("snapped.wav");
    Result r = Run("create " + files.file("sine.wav") + " " + snapped +
                   " --start 0:01.000 --end 0:02.000 --snap");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = test::ReadWavSamples(snapped);
    // 44100 → 44138 and 88200 → 88238: the nearest crossings, 38 frames on.
    ASSERT_EQ(got.size(), 44100u);
    // 10000 * sin(2π * 0.5 / 100) is about 314. The first frame sits just after an upward
    // crossing, and the last sits just before the next one, so it is negative.
    EXPECT_NEAR(got.front(), 314, 2);
    EXPECT_NEAR(got.back(), -314, 2);

    // Two seconds of silence, a tone of three, two of silence.
    const std::string tone = files.file("tone.wav");
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "'aevalsrc=0.1*sin(2*PI*440*t)*between(t\\,2\\,5):d=7:s=44100' "
        "-ac 2 '" +
        tone + "'";
    // between(t,2,5) keeps the tone only from 2 s to 5 s of a 7 s stereo file.
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string trimmed = files.file("trimmed.wav");
    // --trim-silence alone should drop the 2 s of silence on each side.
    r = Run("create " + tone + " " + trimmed + " --trim-silence");
    ASSERT_EQ(r.status, 0) << r.err;
    // The sample count divided by two channels gives frames, which must be within 441 frames, or
    // 10 ms, of 3 s.
    EXPECT_NEAR(test::ReadWavSamples(trimmed).size() / 2.0, 3 * 44100, 441);

    const std::string smooth = files.file("smooth.wav"), fades = files.file("fades.wav");
    ASSERT_EQ(Run("create " + tone + " " + smooth + " --trim-silence --smooth-edges").status, 0);
    ASSERT_EQ(
        Run("create " + tone + " " + fades + " --trim-silence --fade-in 10 --fade-out 10").status,
        0);
    // Byte-for-byte equal files show that --smooth-edges matches a 10 ms fade at each end.
    EXPECT_EQ(test::ReadFile(smooth), test::ReadFile(fades));
    EXPECT_EQ(test::ReadWavSamples(smooth).front(), 0);
    EXPECT_TRUE(work.list().empty());
}

TEST_F(Cli, PlayPlaysTheRangeOrSaysWhyNot) {
    Tone("a.wav", "-ac 2");
    const std::string in = files.file("a.wav");
    const auto start = std::chrono::steady_clock::now();
    // SDL's dummy driver plays without a device, yet the run still lasts at least 450 ms of the
    // 500 ms range.
    Result r = Run("play " + in + " --start 0:01.000 --end 0:01.500", "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    // A driver name that does not exist makes playback fail with status 1 and a driver message on
    // stderr.
    r = Run("play " + in, "SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No sound driver is available for use"), std::string::npos) << r.err;
    // A 9 s end and 1623:12.052, whose frame count passes 2^32, both lie past the 3 s file and are
    // usage errors.
    for (const char* end : {"0:09.000", "1623:12.052"})
        EXPECT_EQ(Run("play " + in + " --end " + end, "SDL_AUDIODRIVER=dummy").status, 2) << end;
    EXPECT_EQ(Run("play", "SDL_AUDIODRIVER=dummy").status, 2);
    EXPECT_TRUE(work.list().empty());
}

TEST_F(Cli, SuggestPrintsTheChorusAsTimesAndWhatItFound) {
    const test::Song song = test::MakeSong(1, true);
    test::WriteWav(files.file("song.wav"), 2, song.samples);
    // The song from MakeSong(1, true) is written as stereo WAV. suggest prints the start and end
    // on its first line, in the form that --start and --end accept.
    const Result r = Run("suggest " + files.file("song.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    // "mm:ss.zzz mm:ss.zzz", as --start and --end take them, then what was found.
    const auto space = r.out.find(' '), newline = r.out.find('\n');
    ASSERT_NE(space, std::string::npos);
    ASSERT_NE(newline, std::string::npos);
    // TimeTextToMs returns an optional millisecond count; both times must parse.
    const auto start = TimeTextToMs(r.out.substr(0, space));
    const auto end = TimeTextToMs(r.out.substr(space + 1, newline - space - 1));
    ASSERT_TRUE(start && end) << r.out;
    EXPECT_TRUE(test::FindsChorus(song, *start / 1000.0, *end / 1000.0, 40.0)) << r.out;
    // After the times comes a fixed line naming the chorus and its three repeats.
    EXPECT_EQ(r.out.substr(newline + 1), "Chorus, repeats 3 times\n");
    EXPECT_TRUE(work.list().empty());

    // Nothing repeats in noise: its loudest stretch of the length asked for.
    test::WriteWav(files.file("noise.wav"), 2, test::MakeWhiteNoise(20, 9));
    // 20 s of white noise with --max 7.5 must give a range of 7500 ms within 2 ms, ending inside
    // the 20000 ms file.
    const Result noise = Run("suggest " + files.file("noise.wav") + " --max 7.5");
    ASSERT_EQ(noise.status, 0) << noise.err;
    const auto a = TimeTextToMs(noise.out.substr(0, noise.out.find(' ')));
    const auto b = TimeTextToMs(
        noise.out.substr(noise.out.find(' ') + 1, noise.out.find('\n') - noise.out.find(' ') - 1));
    ASSERT_TRUE(a && b) << noise.out;
    EXPECT_NEAR(static_cast<double>(*b) - *a, 7500, 2);
    EXPECT_LE(*b, 20000u);
    EXPECT_NE(noise.out.find("\nNo repeat found; the most energetic 7.5 s\n"), std::string::npos)
        << noise.out;

    // Bad usage, and a file that is not audio.
    for (const char* args :
         {"suggest", "suggest a.wav b.wav", "suggest a.wav --max", "suggest a.wav --max 2",
          "suggest a.wav --max 3601", "suggest a.wav --max 1e3", "suggest a.wav --loud"})
        EXPECT_EQ(Run(args).status, 2) << args;
    std::ofstream(files.file("text.mp3")) << "not audio";
    // A file that is not audio is a failure with status 1, not a usage error.
    EXPECT_EQ(Run("suggest " + files.file("text.mp3")).status, 1);
    EXPECT_TRUE(work.list().empty());
}

TEST_F(Cli, AnInterruptStillDeletesTheWorkingFile) {
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "anoisesrc=duration=600:sample_rate=48000 -ac 2 '" +
        files.file("long.flac") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The child runs the program directly with TMPDIR set, so the parent holds the pid to send
    // SIGINT to; 127 marks a failed exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", work.path().c_str(), 1);
        ::execl(KESTRUNE_CLI, KESTRUNE_CLI, "info", files.file("long.flac").c_str(), nullptr);
        ::_exit(127);
    }
    // Interrupt once the Load has begun writing its working file.
    for (int i = 0; i < 400 && work.list().empty(); ++i) ::usleep(5000);
    // The poll above waits up to 400 × 5 ms, or 2 s, for the load's working file to appear in
    // work.
    EXPECT_FALSE(work.list().empty());
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number, 2, the exit status for a run ended by an interrupt.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The working file is gone even though the run was interrupted.
    EXPECT_TRUE(work.list().empty());
}

// The length info prints, typed back as --end, selects to the end, also where it was rounded up
// to the next millisecond (132330 frames are 3000.68 ms, shown as 3.001 s).
TEST_F(Cli, TheLengthInfoPrintsSelectsToTheEnd) {
    // 132330 frames at 44100 Hz are 3000.68 ms, which info rounds up to 3.001 s.
    std::vector<std::int16_t> samples(132330);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    test::WriteWav(files.file("a.wav"), 1, samples);
    const Result info = Run("info " + files.file("a.wav"));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("duration: 3.001\n"), std::string::npos) << info.out;
    const Result r = Run("create " + files.file("a.wav") + " " + files.file("b.wav") +
                         " --start 0:01.000 --end 0:03.001");
    ASSERT_EQ(r.status, 0) << r.err;
    // --end 0:03.001 reaches through the last frame: 132330 - 44100 = 88230 frames.
    EXPECT_EQ(test::ReadWavSamples(files.file("b.wav")).size(), 132330u - 44100u);
    // One millisecond past the rounded-up length is past the end.
    EXPECT_EQ(
        Run("create " + files.file("a.wav") + " " + files.file("c.wav") + " --end 0:03.002").status,
        2);
}

// A file Kestrune may not read says so; run as an ordinary user, since root reads anything.
TEST_F(Cli, AFileThatMayNotBeReadSaysPermissionDenied) {
    const std::string song = files.file("secret.wav");
    test::WriteWav(song, 1, std::vector<std::int16_t>(100, 1));
    // The file gets mode 0 and its folder 0755, so the folder can still be searched and only
    // reading the file itself fails.
    ASSERT_EQ(::chmod(song.c_str(), 0), 0);
    ASSERT_EQ(::chmod(files.path().c_str(), 0755), 0);
    std::string prefix;
    // Root passes permission checks, so the command runs as nobody through setpriv; the test is
    // skipped where setpriv cannot do that.
    if (::geteuid() == 0) {
        if (std::system("setpriv --reuid=nobody --regid=nogroup --clear-groups true") != 0)
            GTEST_SKIP() << "setpriv cannot run a command as nobody here";
        prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
    }
    const std::string out = files.file("stdout-nobody"), err = files.file("stderr-nobody");
    const std::string cmd = prefix + " env TMPDIR=/tmp " KESTRUNE_CLI " info '" + song + "' >'" +
                            out + "' 2>'" + err + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // stderr must be exactly the permission-denied message, naming the path.
    EXPECT_EQ(Slurp(err), "Could not import audio file: permission denied (" + song + ")\n");
}

// An interrupt during a long encode stops it at its next block: no output, no hidden partial
// file, no working file, "Interrupted", exit status 130.
TEST_F(Cli, AnInterruptStopsAnEncodeAndLeavesNothing) {
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "anoisesrc=duration=300:sample_rate=44100 -ac 2 '" +
        files.file("long.wav") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The encode first writes to .~tone.m4r beside the output; that file appearing shows the
    // encode is under way.
    const std::string output = files.file("tone.m4r"), partial = files.file(".~tone.m4r");
    const std::string err = files.file("stderr");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", work.path().c_str(), 1);
        // stderr goes to a file before exec so the child's "Interrupted" line can be read; 126
        // marks a failed redirect.
        if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        ::execl(KESTRUNE_CLI, KESTRUNE_CLI, "create", files.file("long.wav").c_str(),
                output.c_str(), nullptr);
        ::_exit(127);
    }
    // Interrupt once the encode has begun writing its partial file.
    for (int i = 0; i < 6000 && !test::FileExists(partial); ++i) ::usleep(5000);
    // The poll above waits up to 6000 × 5 ms, or 30 s, for the partial file.
    EXPECT_TRUE(test::FileExists(partial));
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(Slurp(err), "Interrupted\n");
    // Neither the output nor the partial file remains after the interrupt.
    EXPECT_FALSE(test::FileExists(output));
    EXPECT_FALSE(test::FileExists(partial));
    EXPECT_TRUE(work.list().empty());
}

}  // namespace
}  // namespace kestrune
