// Loading files into the document through its own Load operation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "document/Twavefile.h"
#include "platform/Config.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

const std::pair<std::string, std::string> kImportFailure{
    "Could not import audio file. Format not supported or file broken", "File Loading Error!"};

// Runs the ffmpeg command with `args`; the test fails if it does.
void Ffmpeg(const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class Load : public ::testing::Test {
  protected:
    Load() {
        doc.onLoaded = [this](Twavefile&, bool) { calls.push_back("loaded"); };
        doc.onReady = [this](Twavefile&, bool) { calls.push_back("ready"); };
    }
    // Opens `path`, waits for the Load and returns whether the document became ready.
    bool OpenAndWait(const std::string& path) {
        calls.clear();
        window.warnings.clear();
        doc.Open(path);
        EXPECT_TRUE(WaitIdle(ui, doc));
        return doc.Ready();
    }
    // Working files the document left in the temporary folder (inputs are kept elsewhere).
    std::vector<std::string> WorkingFiles() { return work.list(); }

    TestDir inputs;
    TestDir work;  // the newest TestDir is the temporary folder
    UiQueue ui;
    test::RecordingWindow window;
    Twavefile doc{ui, window};
    std::vector<std::string> calls;
};

TEST_F(Load, DecodesIntoAReadyDocumentWithIndexAndTags) {
    const std::string mp3 = inputs.file("tone.mp3");
    Ffmpeg(
        "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -metadata title=Grüße "
        "-metadata artist=Kestrune " +
        mp3);
    ASSERT_TRUE(OpenAndWait(mp3));
    EXPECT_EQ(calls, (std::vector<std::string>{"loaded", "ready"}));
    EXPECT_EQ(doc.Channels(), 2);
    EXPECT_EQ(doc.SampleRate(), 44100u);
    EXPECT_NEAR(doc.Frames(), 88200, 1200);
    EXPECT_EQ(doc.Title(), "Grüße");
    EXPECT_EQ(doc.Artist(), "Kestrune");
    EXPECT_EQ(doc.SourceName(), mp3);
    EXPECT_FALSE(doc.Modified());
    // One group per started block of 512 frames, then the trailing zero group.
    EXPECT_EQ(doc.Index().size(), 2 * ((doc.Frames() + 511) / 512 + 1));
    std::int16_t top = 0;
    for (const auto& e : doc.Index()) top = std::max(top, e.Max);
    EXPECT_GT(doc.Peak(), 1000);
    EXPECT_EQ(doc.Peak(), top);
    EXPECT_EQ(WorkingFiles().size(), 1u);
    doc.Close();
    EXPECT_TRUE(WorkingFiles().empty());
}

TEST_F(Load, OpenWhileBusyIsIgnoredAndTheSourceIsNeverChanged) {
    const std::string a = inputs.file("a.wav");
    const std::string b = inputs.file("b.wav");
    test::WriteWav(a, 1, std::vector<std::int16_t>(1000, 100));
    test::WriteWav(b, 2, std::vector<std::int16_t>(10, 5));
    ::chmod(a.c_str(), 0444);
    doc.Open(a);
    doc.Open(b);  // the Load of a is running
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Ready());
    EXPECT_EQ(doc.SourceName(), a);
    EXPECT_EQ(doc.Channels(), 1);
    EXPECT_EQ(doc.Frames(), 1000u);
    EXPECT_EQ(doc.Peak(), 100);
    // The user protected the file: opening it leaves it so.
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Load, ASourceWithoutSamplesIsAReadyEmptyDocument) {
    const std::string empty = inputs.file("empty.wav");
    test::WriteWav(empty, 2, {});
    ASSERT_TRUE(OpenAndWait(empty));
    EXPECT_EQ(doc.Frames(), 0u);
    EXPECT_EQ(doc.Peak(), 0);
}

// Bad input never crashes or hangs: each file either loads what is decodable or ends with the
// import-failure message, and Close leaves no working file.
TEST_F(Load, BadInputLoadsWhatIsDecodableOrFailsCleanly) {
    const std::string good = inputs.file("good.flac");
    Ffmpeg("-f lavfi -i sine=frequency=300:duration=1 -ac 2 " + good);
    const auto flac = test::ReadFile(good);

    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(20000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    auto lying = test::WavHeader(2, 1'000'000);  // claims far more data than follows
    lying.resize(44 + 4000, 0x11);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty.mp3", {}},
        {"noise.mp3", noise},
        {"noise.flac", noise},
        {"noise.wav", noise},
        {"text.mp3", std::vector<std::uint8_t>(100, 'a')},
        {"lying.wav", lying},
    };
    for (std::size_t cut : {std::size_t{10}, flac.size() / 3, flac.size() - 7})
        cases.push_back({"cut" + std::to_string(cut) + ".flac",
                         std::vector<std::uint8_t>(flac.begin(), flac.begin() + cut)});

    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(inputs.file(c.name));
        WriteBytes(paths.back(), c.bytes);
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        if (OpenAndWait(path)) {
            EXPECT_TRUE(window.warnings.empty());
        } else {
            EXPECT_EQ(window.warnings, (std::vector{kImportFailure}));
            EXPECT_EQ(calls, (std::vector<std::string>{"ready"}));
        }
        doc.Close();
        EXPECT_TRUE(WorkingFiles().empty());
    }
    // The lying header still yields the 1000 frames that are really there.
    ASSERT_TRUE(OpenAndWait(inputs.file("lying.wav")));
    EXPECT_EQ(doc.Frames(), 1000u);
}

// A stored temporary folder that is gone (or not writable) does not break loading: the run works
// in $TMPDIR, says so once, and leaves the stored setting as it was.
TEST_F(Load, AMissingTemporaryFolderFallsBackToTheSystemOneAndSaysSoOnce) {
    TestDir fallback;
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", fallback.path().c_str(), 1);
    const std::string gone = work.file("gone/");
    config.tempfolder = gone;
    const std::string a = inputs.file("a.wav");
    test::WriteWav(a, 1, std::vector<std::int16_t>(1000, 100));
    const bool first = OpenAndWait(a);
    const auto shown = window.warnings;
    doc.Delete(0, 10);
    const bool idle = WaitIdle(ui, doc);
    const bool second = OpenAndWait(a);
    const std::vector<std::string> files = fallback.list();
    doc.Close();
    if (before != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(first && idle && second);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "The temporary folder " + gone +
                                  " is missing or not writable. Working files go to " +
                                  fallback.path() + " for now.");
    EXPECT_TRUE(window.warnings.empty());  // the second load said nothing
    EXPECT_EQ(files.size(), 1u);           // the working file was in the fallback folder
    EXPECT_EQ(config.tempfolder, gone);
    EXPECT_TRUE(fallback.list().empty());
}

// A file that cannot be read says what is wrong with it, never that its format is broken; a
// FIFO is never opened (it would block the load until a writer came).
TEST_F(Load, AnUnreadableSourceSaysWhatIsWrong) {
    const std::string fifo = inputs.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = inputs.file("folder.mp3");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, std::string> cases[] = {
        {inputs.file("missing.mp3"), "the file was not found"},
        {inputs.file("missing/a.mp3"), "the file was not found"},
        {folder, "it is not a regular file"},
        {fifo, "it is not a regular file"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(OpenAndWait(path));
        const std::pair<std::string, std::string> expected{
            "Could not import audio file: " + why + " (" + path + ")", "File Loading Error!"};
        EXPECT_EQ(window.warnings, (std::vector{expected}));
        EXPECT_TRUE(WorkingFiles().empty());
    }
}

// Rates from 1000 Hz to 768 kHz convert to 44100 Hz, in steps of a bounded size: N frames at R Hz
// become N × 44100 ÷ R frames, to the nearest frame. A crafted header cannot make a small file
// stand for days of audio: a rate outside that, and more channels than Kestrune mixes down, are
// refused with the reason.
TEST_F(Load, RatesKestruneConvertsLoadAndOthersAreRefused) {
    struct Loaded {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t sourceFrames;
        std::uint32_t frames;
    };
    const Loaded loaded[] = {
        {"1000hz.wav", 1000, 1, 1000, 44100},   {"8khz.wav", 8000, 2, 8000, 44100},
        {"384khz.wav", 384000, 2, 38400, 4410}, {"768khz.wav", 768000, 1, 80000, 4594},  // 4593.75
        {"7.1.wav", 44100, 8, 1000, 1000},  // mixed down to two channels
    };
    for (const Loaded& c : loaded) {
        SCOPED_TRACE(c.name);
        const std::string path = inputs.file(c.name);
        WriteBytes(path, test::CraftedWav(c.rate, c.channels, c.channels * 2,
                                          c.sourceFrames * c.channels * 2));
        EXPECT_TRUE(OpenAndWait(path));
        EXPECT_TRUE(window.warnings.empty());
        EXPECT_EQ(doc.Frames(), c.frames);
        EXPECT_EQ(doc.Channels(), c.channels == 1 ? 1 : 2);
        EXPECT_EQ(doc.SampleRate(), 44100u);
        doc.Close();
    }
    struct Refused {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t blockAlign;
        const char* why;
    };
    const Refused refused[] = {
        {"1hz.wav", 1, 1, 65532, "its sample rate, 1 Hz, is outside what Kestrune converts"},
        {"999hz.wav", 999, 1, 2, "its sample rate, 999 Hz, is outside"},
        {"800khz.wav", 800000, 2, 4, "its sample rate, 800000 Hz, is outside"},
        {"255ch.wav", 44100, 255, 510, "it has 255 channels; Kestrune mixes down at most 8"},
        {"9ch.wav", 44100, 9, 18, "it has 9 channels; Kestrune mixes down at most 8"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = inputs.file(c.name);
        WriteBytes(path, test::CraftedWav(c.rate, c.channels, c.blockAlign, 262'000));
        EXPECT_FALSE(OpenAndWait(path));
        ASSERT_EQ(window.warnings.size(), 1u);
        EXPECT_NE(window.warnings[0].first.find(c.why), std::string::npos)
            << window.warnings[0].first;
        EXPECT_TRUE(WorkingFiles().empty());
        window.warnings.clear();
    }
}

}  // namespace
}  // namespace kestrune
