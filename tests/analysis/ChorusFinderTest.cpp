// The chorus finder on a document: a few short synthetic songs (one of them as an MP3 through
// the document's own Load) with their hit rate, the things that are not songs, the longest
// suggestion, cancelling, audio replaced under it, and reading beside the UI thread's readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <thread>

#include "analysis/ChorusFinder.h"
#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "tests/analysis/SongMaker.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::Song;

class ChorusFinderTest : public ::testing::Test {
  protected:
    // Makes `samples` (stereo, 44100 Hz) the document's audio.
    void Adopt(const std::vector<std::int16_t>& samples) {
        const std::string path = dir.file("work" + std::to_string(files++) + ".wav");
        test::WriteWav(path, 2, samples);
        if (doc.Ready()) doc.Close();
        TwavefileTestAccess::Adopt(doc, path);
    }
    ChorusSuggestion Find(double maxSeconds = ChorusFinder::RingtoneSeconds) {
        ChorusFinder finder(doc, maxSeconds);
        const auto s = finder.Find();
        EXPECT_TRUE(s.has_value());
        return s.value_or(ChorusSuggestion{});
    }
    // A suggestion always lies in the document and is not empty.
    void ExpectInside(const ChorusSuggestion& s, const std::string& what) {
        EXPECT_LT(s.start, s.end) << what;
        EXPECT_LE(s.end, doc.Frames()) << what;
        EXPECT_FALSE(s.text.empty()) << what;
    }

    test::TestDir dir;
    UiQueue ui;
    test::RecordingWindow window;
    Twavefile doc{ui, window};
    int files = 0;
};

TEST_F(ChorusFinderTest, FindsTheChorusOfShortSongs) {
    // Three short songs: two as working files, one as an MP3 through the document's Load.
    int found = 0;
    const std::uint32_t seeds[] = {1, 3, 4};
    for (std::uint32_t seed : seeds) {
        const Song song = test::MakeSong(seed, true);
        if (seed == 4) {
            const std::string wav = dir.file("song.wav"), mp3 = dir.file("song.mp3");
            test::WriteWav(wav, 2, song.samples);
            const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + wav +
                                    "' -c:a libmp3lame -b:a 192k '" + mp3 + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            if (doc.Ready()) doc.Close();
            doc.Open(mp3);
            ASSERT_TRUE(WaitIdle(ui, doc));
            ASSERT_TRUE(doc.Ready());
        } else {
            Adopt(song.samples);
        }
        const ChorusSuggestion s = Find();
        ExpectInside(s, song.form);
        const bool hit = test::FindsChorus(song, s.start / 44100.0, s.end / 44100.0, 40.0);
        std::printf("song %u (%.0f BPM, %s): %.2f–%.2f s, \"%s\", %s\n", seed, song.bpm,
                    song.form.c_str(), s.start / 44100.0, s.end / 44100.0, s.text.c_str(),
                    hit ? "found" : "missed");
        EXPECT_TRUE(s.foundRepeat) << seed;
        found += hit ? 1 : 0;
    }
    std::printf("hit rate %d/%zu\n", found, std::size(seeds));
    EXPECT_GE(found, 2);
}

TEST_F(ChorusFinderTest, WhatIsNotASongGetsItsLoudestStretchOrTheWholeFile) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        double maxSeconds;
    };
    const Case cases[] = {
        {"white noise", test::MakeWhiteNoise(50, 3), 40},
        {"steady tone", test::MakeSteadyTone(50, 440), 40},
        {"silence", test::MakeSilence(50), 40},
        {"speech-like babble", test::MakeSpeechLike(60, 4), 30},
        {"shorter than the longest suggestion", test::MakeWhiteNoise(12, 5), 40},
    };
    for (const Case& c : cases) {
        Adopt(c.samples);
        const ChorusSuggestion s = Find(c.maxSeconds);
        ExpectInside(s, c.name);
        EXPECT_FALSE(s.foundRepeat) << c.name;
        EXPECT_EQ(s.repeats, 0) << c.name;
        // The stretch has the length asked for, or the whole file when that is shorter.
        const double length = (s.end - s.start) / 44100.0;
        EXPECT_NEAR(length, std::min(c.maxSeconds, doc.Frames() / 44100.0), 0.05) << c.name;
        EXPECT_EQ(s.text.rfind("No repeat found; the most energetic ", 0), 0u)
            << c.name << ": " << s.text;
    }
    // Shorter than a sensible fragment: the whole file, whatever it holds.
    const std::vector<std::int16_t> song = test::MakeSong(2, true).samples;
    for (const double seconds : {2.9, 0.01}) {
        Adopt(std::vector<std::int16_t>(
            song.begin(), song.begin() + 2 * static_cast<std::ptrdiff_t>(seconds * 44100)));
        const ChorusSuggestion s = Find();
        EXPECT_EQ(s.start, 0u) << seconds;
        EXPECT_EQ(s.end, doc.Frames()) << seconds;
        EXPECT_FALSE(s.foundRepeat);
    }
}

TEST_F(ChorusFinderTest, KeepsToTheLongestLengthOnABarLine) {
    const Song song = test::MakeSong(1, true);
    Adopt(song.samples);
    const ChorusSuggestion whole = Find(40);
    const ChorusSuggestion cut = Find(6);
    ASSERT_TRUE(whole.foundRepeat && cut.foundRepeat);
    EXPECT_EQ(cut.start, whole.start);
    EXPECT_LE(cut.end - cut.start, 6u * 44100);
    // On a bar line: a whole number of bars from the start, so more than one beat short of
    // 6 s only when a bar is longer than that.
    const double bar = 4 * 60.0 / song.bpm;
    const double length = (cut.end - cut.start) / 44100.0;
    EXPECT_NEAR(length / bar, std::round(length / bar), 0.1);
    EXPECT_GT(length, 6 - bar - 0.1);
}

TEST_F(ChorusFinderTest, StopsWhenAskedAndNoticesReplacedAudio) {
    Adopt(test::MakeSong(1, true).samples);
    {
        std::stop_source stop;
        stop.request_stop();
        int last = -1;
        ChorusFinder finder(doc, 40, [&last](int p) { last = p; });
        EXPECT_FALSE(finder.Find(stop.get_token()).has_value());
        EXPECT_LT(last, 100);
    }
    {
        ChorusFinder finder(doc, 40);
        doc.Close();
        EXPECT_THROW(finder.Find(), EAudioChanged);
    }
    // Nothing to analyse: no audio, or an operation running.
    EXPECT_THROW(ChorusFinder(doc, 40), std::logic_error);
}

TEST_F(ChorusFinderTest, ReadsOnItsOwnThreadBesideTheUiThreadsReaders) {
    Adopt(test::MakeSong(3, true).samples);
    const ChorusSuggestion alone = Find();
    std::vector<int> progress;
    ChorusFinder finder(doc, 40, [&progress](int p) { progress.push_back(p); });
    std::optional<ChorusSuggestion> result;
    std::atomic<bool> done{false};
    std::jthread analysis([&] {
        result = finder.Find();
        done = true;
    });
    // The UI thread keeps reading the store, as the view and the player do, the window moving.
    std::vector<std::int16_t> block(4096);
    std::uint32_t at = 0;
    while (!done) {
        std::shared_lock lock(doc.StoreLock());
        TLargeFile* store = doc.Current();
        const std::uint32_t samples = store->sampleCount();
        at = (at + 7919 * 64) % (samples - 4096);
        store->getblock(block.data(), at, at + 4095);
    }
    analysis.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->start, alone.start);
    EXPECT_EQ(result->end, alone.end);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_FALSE(doc.Busy());
}

}  // namespace
}  // namespace kestrune
