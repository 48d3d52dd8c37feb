// EBU R128 loudness: the meter over a store, and the document's loudness normalisation.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "document/LoudnessMeter.h"
#include "document/Twavefile.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

// `seconds` of a 1 kHz sine with peaks at `dbfs`, in every channel; with `bursts`, the sine
// sounds only for 2 ms every half second (little loudness, full peaks).
std::vector<std::int16_t> Sine(int channels, double seconds, double dbfs, bool bursts = false) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    const double amplitude = 32767 * std::pow(10.0, dbfs / 20);
    std::vector<std::int16_t> out;
    for (std::uint32_t n = 0; n < frames; ++n) {
        const bool on = !bursts || n % 22050 < 88;
        const double v = on ? amplitude * std::sin(2 * std::numbers::pi * 1000 * n / 44100) : 0;
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    return out;
}

class LoudnessTest : public ::testing::Test {
  protected:
    void MakeDocument(std::uint16_t channels, const std::vector<std::int16_t>& samples) {
        test::WriteWav(work.file("~A.tmp"), channels, samples);
        TwavefileTestAccess::Adopt(doc, work.file("~A.tmp"));
    }
    Loudness Measure(std::uint32_t start, std::uint32_t end) {
        const std::atomic<bool> cancel{false};
        std::shared_lock lock(doc.StoreLock());
        return *LoudnessMeter::Measure(*doc.Current(), doc.Channels(), 44100, start, end, cancel);
    }

    TestDir work;
    UiQueue ui;
    test::RecordingWindow window;
    Twavefile doc{ui, window};
};

// The figures BS.1770 defines: a 1 kHz sine at −20 dBFS in one channel measures −23.0 LUFS
// (−20.0 in both of two), with its true peak at −20 dBTP. Silence cannot be measured.
TEST_F(LoudnessTest, MeterGivesTheStandardsFiguresAndStopsWhenCancelled) {
    MakeDocument(1, Sine(1, 5, -20));
    const Loudness mono = Measure(0, doc.Frames());
    EXPECT_NEAR(mono.integrated, -23.01, 0.05);
    EXPECT_NEAR(mono.truePeak, -20.0, 0.05);

    LoudnessMeter stereo(2, 44100);
    const auto samples = Sine(2, 5, -20);
    stereo.Add(samples.data(), static_cast<std::uint32_t>(samples.size() / 2));
    EXPECT_NEAR(stereo.Result().integrated, -20.0, 0.05);

    LoudnessMeter silence(2, 44100);
    const std::vector<std::int16_t> zeros(2 * 44100, 0);
    silence.Add(zeros.data(), 44100);
    EXPECT_TRUE(std::isinf(silence.Result().integrated));
    EXPECT_TRUE(std::isinf(silence.Result().truePeak));

    const std::atomic<bool> cancelled{true};
    std::shared_lock lock(doc.StoreLock());
    EXPECT_FALSE(LoudnessMeter::Measure(*doc.Current(), 1, 44100, 0, doc.Frames(), cancelled));
}

// A long stereo range is measured on two threads: the same figures, to the bit, as one meter fed
// the same frames, with the channels different (the louder peak in the right one) and the range
// not starting at the store's start. Cancelled, it gives nothing.
TEST_F(LoudnessTest, TwoThreadsMeasureALongStereoRangeExactlyAsOneMeter) {
    const std::uint32_t frames = LoudnessMeter::SplitFrames + 3 * 44100 + 17;
    std::vector<std::int16_t> samples(std::size_t{frames} * 2);
    std::uint32_t noise = 7;
    for (std::uint32_t n = 0; n < frames; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(n) / 44100;
        samples[2 * n] =
            static_cast<std::int16_t>(std::lround(6000 * std::sin(2 * std::numbers::pi * 330 * t) +
                                                  static_cast<int>(noise >> 20) - 2048));
        samples[2 * n + 1] = static_cast<std::int16_t>(
            std::lround(20000 * std::sin(2 * std::numbers::pi * 9000 * t)));
    }
    MakeDocument(2, samples);
    const std::uint32_t start = 4410 + 3;
    LoudnessMeter one(2, 44100);
    one.Add(samples.data() + std::size_t{start} * 2, frames - start);
    const Loudness expected = one.Result();
    const Loudness measured = Measure(start, frames);
    EXPECT_EQ(measured.integrated, expected.integrated);
    EXPECT_EQ(measured.truePeak, expected.truePeak);
    EXPECT_NEAR(measured.truePeak, 20 * std::log10(20000.0 / 32768), 0.1);  // the right one

    const std::atomic<bool> cancelled{true};
    std::shared_lock lock(doc.StoreLock());
    EXPECT_FALSE(LoudnessMeter::Measure(*doc.Current(), 2, 44100, 0, frames, cancelled));
}

// The range reaches the target by one gain; the audio around it is untouched; Undo brings the
// old samples back.
TEST_F(LoudnessTest, NormalizeBringsTheRangeToTheTargetAndUndoes) {
    auto samples = Sine(2, 3, -30);
    const auto loud = Sine(2, 1, -6);
    samples.insert(samples.begin(), loud.begin(), loud.end());  // one second before the range
    MakeDocument(2, samples);
    const std::uint32_t start = 44100, end = doc.Frames();
    doc.NormalizeLoudness(start, end, -14);
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_TRUE(window.errors.empty());
    const auto& change = doc.LoudnessChange();
    EXPECT_FALSE(change.limited);
    EXPECT_NEAR(change.before.integrated, -30.0, 0.1);
    EXPECT_NEAR(change.gainDb, 16.0, 0.1);
    EXPECT_NEAR(Measure(start, end).integrated, -14.0, 0.05);
    const auto after = test::ReadWavSamples(doc.WorkFile());
    EXPECT_TRUE(std::equal(loud.begin(), loud.end(), after.begin()));
    EXPECT_EQ(doc.UndoStack().Count(), 1u);
    doc.Undo();
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(test::ReadWavSamples(doc.WorkFile()), samples);
}

// Short loud bursts: the peaks reach the ceiling long before the loudness reaches the target.
// The gain stops there and says so.
TEST_F(LoudnessTest, TheTruePeakCeilingStopsTheGainAndSaysSo) {
    MakeDocument(2, Sine(2, 4, -12, true));
    doc.NormalizeLoudness(0, doc.Frames(), -14);
    ASSERT_TRUE(WaitIdle(ui, doc));
    const auto& change = doc.LoudnessChange();
    EXPECT_TRUE(change.limited);
    EXPECT_NEAR(change.gainDb, -1.0 - change.before.truePeak, 1e-9);
    const Loudness after = Measure(0, doc.Frames());
    EXPECT_LE(after.truePeak, -1.0 + 0.01);
    EXPECT_NEAR(after.truePeak, -1.0, 0.05);
    EXPECT_LT(after.integrated, -14.0 - 1);
}

}  // namespace
}  // namespace kestrune
