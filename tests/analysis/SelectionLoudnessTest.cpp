// The selection's loudness on its reader thread: what the meter says of the range, delivered on
// the UI thread for the newest request only; nothing for a dropped request, for audio replaced
// under the reader, or after the reader has gone.

#include "analysis/SelectionLoudness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "document/Twavefile.h"
#include "platform/UiQueue.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// Stereo: `seconds` of a 1 kHz sine at `dbfs`, then as long again at `dbfs` − 10 dB.
std::vector<std::int16_t> TwoLevels(double seconds, double dbfs) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    std::vector<std::int16_t> out;
    for (std::uint32_t n = 0; n < 2 * frames; ++n) {
        const double level = n < frames ? dbfs : dbfs - 10;
        const double v =
            32767 * std::pow(10.0, level / 20) * std::sin(2 * std::numbers::pi * 1000 * n / 44100);
        out.push_back(static_cast<std::int16_t>(std::lround(v)));
        out.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    return out;
}

class SelectionLoudnessTest : public ::testing::Test {
  protected:
    void Adopt(const std::vector<std::int16_t>& samples) {
        const std::string path = dir.file("work" + std::to_string(files++) + ".wav");
        test::WriteWav(path, 2, samples);
        if (doc.Ready()) doc.Close();
        TwavefileTestAccess::Adopt(doc, path);
    }
    // What the meter says of [start, end) of the document, read in one pass.
    Loudness Meter(std::uint32_t start, std::uint32_t end) {
        const std::atomic<bool> never{false};
        std::shared_lock lock(doc.StoreLock());
        return *LoudnessMeter::Measure(*doc.Current(), 2, 44100, start, end, never);
    }
    // Runs the UI queue until `done` holds (or a minute has passed, for a broken reader).
    template <class Pred>
    bool PumpUntil(Pred done) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            ui.waitAndProcess(10ms);
        }
        return true;
    }
    std::unique_ptr<SelectionLoudness> Reader(std::chrono::milliseconds settle = 0ms) {
        return std::make_unique<SelectionLoudness>(
            doc, ui, [this](const SelectionLoudness::Measured& m) { delivered.push_back(m); },
            settle);
    }

    test::TestDir dir;
    int files = 0;
    UiQueue ui;
    test::RecordingWindow window;
    Twavefile doc{ui, window};
    std::vector<SelectionLoudness::Measured> delivered;
};

TEST_F(SelectionLoudnessTest, DeliversTheMetersFiguresForTheNewestRequestOnly) {
    Adopt(TwoLevels(3, -20));
    auto reader = Reader();
    // Asked one range after another, as a selection being dragged asks: only the last counts,
    // whether the earlier ones were being read or still settling.
    for (std::uint32_t end : {44100u, 88200u, 150000u}) ASSERT_TRUE(reader->Request(0, end));
    ASSERT_TRUE(reader->Request(132300, 264600));  // the quieter half
    EXPECT_TRUE(reader->Pending());
    ASSERT_TRUE(PumpUntil([&] { return !reader->Pending(); }));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].start, 132300u);
    EXPECT_EQ(delivered[0].end, 264600u);
    EXPECT_TRUE(delivered[0].error.empty());
    const Loudness expected = Meter(132300, 264600);
    EXPECT_DOUBLE_EQ(delivered[0].loudness.integrated, expected.integrated);
    EXPECT_DOUBLE_EQ(delivered[0].loudness.truePeak, expected.truePeak);
    EXPECT_NEAR(expected.integrated, -30.0, 0.1);

    // A result already on its way to the UI thread when a newer request comes is dropped there.
    ASSERT_TRUE(reader->Request(0, doc.Frames()));
    for (int i = 0; i < 5000 && !reader->Reading(); ++i) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 5000 && reader->Reading(); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(reader->Request(0, 44100));
    ASSERT_TRUE(PumpUntil([&] { return !reader->Pending(); }));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].end, 44100u);
    delivered.pop_back();

    // A range that does not lie in the audio is not asked for, and drops what was.
    EXPECT_TRUE(reader->Request(0, 44100));
    EXPECT_FALSE(reader->Request(0, doc.Frames() + 1));
    EXPECT_FALSE(reader->Request(200, 100));
    EXPECT_FALSE(reader->Pending());
    // An empty range has no loudness and no peak.
    ASSERT_TRUE(reader->Request(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return !reader->Pending(); }));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(std::isinf(delivered[1].loudness.integrated));
    EXPECT_TRUE(std::isinf(delivered[1].loudness.truePeak));
}

TEST_F(SelectionLoudnessTest, DeliversNothingWhenCancelledReplacedOrGone) {
    Adopt(TwoLevels(30, -20));
    auto reader = Reader();
    ASSERT_TRUE(reader->Request(0, doc.Frames()));
    reader->Cancel();
    EXPECT_FALSE(reader->Pending());

    // Gone in the middle of a long measurement (the UI queue is not run meanwhile): its thread
    // ends, and a result it may have queued runs into nothing.
    ASSERT_TRUE(reader->Request(0, doc.Frames()));
    for (int i = 0; i < 5000 && !reader->Reading(); ++i) std::this_thread::sleep_for(1ms);
    reader.reset();

    // The audio replaced while the range settles: the reader finds another store and gives up.
    auto slow = Reader(1s);
    ASSERT_TRUE(slow->Request(0, doc.Frames()));
    Adopt(TwoLevels(1, -6));
    ASSERT_TRUE(PumpUntil([&] { return !slow->Pending(); }));
    EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace kestrune
