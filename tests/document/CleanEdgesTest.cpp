// Clean edges: snapping to upward zero crossings of the channels' sum, trimming silence.

#include "document/CleanEdges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

#include "document/TLargeFile.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using test::TestDir;

// A store on `samples` (interleaved, `channels` channels at 44100 Hz) in its own file.
class Store {
  public:
    Store(std::uint16_t channels, const std::vector<std::int16_t>& samples) {
        test::WriteWav(dir.file("~A.tmp"), channels, samples);
        store = std::make_unique<TLargeFile>(dir.file("~A.tmp"), false);
    }
    TestDir dir;
    std::unique_ptr<TLargeFile> store;
};

// 441 Hz, a period of exactly 100 frames: the left channel rises through zero between frames
// 37 and 38 of each period. The right one (when there is one) leads by a sixth of a period, so
// the channels' sum rises through zero between frames 29 and 30, away from either channel's.
std::vector<std::int16_t> Sine441(std::uint32_t frames, int channels) {
    std::vector<std::int16_t> out;
    for (std::uint32_t n = 0; n < frames; ++n) {
        const double phase = 2 * std::numbers::pi * (n - 37.5) / 100.0;
        out.push_back(static_cast<std::int16_t>(std::lround(10000 * std::sin(phase))));
        if (channels == 2)
            out.push_back(static_cast<std::int16_t>(
                std::lround(10000 * std::sin(phase + std::numbers::pi / 3))));
    }
    return out;
}

TEST(CleanEdges, SnapGoesToTheNearestUpwardCrossingOfTheChannelsSum) {
    constexpr std::uint32_t frames = 10000;
    struct Case {
        int channels;
        std::uint32_t edge, snapped;
    };
    const Case cases[] = {
        {2, 1000, 1030}, {2, 1031, 1030},   {2, 1080, 1030},  // nearest, either side
        {2, 980, 930},                                        // a tie goes to the earlier one
        {2, 0, 30},      {2, frames, 9930}, {2, 9999, 9930},  // at the ends of the audio
        {1, 1000, 1038},                                      // one channel: its own crossing
    };
    const Store stereo(2, Sine441(frames, 2)), mono(1, Sine441(frames, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, edge " << c.edge);
        const TLargeFile& store = *(c.channels == 2 ? stereo : mono).store;
        EXPECT_EQ(SnapToZeroCrossing(store, c.channels, 44100, frames, c.edge), c.snapped);
    }
    // Both edges of a selection; one too narrow to keep a crossing apart stays as it is.
    EXPECT_EQ(SnapSelection(*stereo.store, 2, 44100, frames, 1000, 5000),
              std::make_pair(1030u, 5030u));
    EXPECT_EQ(SnapSelection(*stereo.store, 2, 44100, frames, 1020, 1040),
              std::make_pair(1020u, 1040u));
}

TEST(CleanEdges, WithoutACrossingWithinTenMillisecondsTheEdgeStays) {
    // Negative up to frame 2000, positive after: the only upward crossing is at 2000.
    std::vector<std::int16_t> steps(2 * 5000, 500);
    std::fill(steps.begin(), steps.begin() + 2 * 2000, -500);
    const Store s(2, steps);
    EXPECT_EQ(SnapToZeroCrossing(*s.store, 2, 44100, 5000, 2441), 2000u);  // 441 frames: 10 ms
    EXPECT_EQ(SnapToZeroCrossing(*s.store, 2, 44100, 5000, 2442), 2442u);
    EXPECT_EQ(SnapToZeroCrossing(*s.store, 2, 44100, 5000, 1559), 2000u);
    EXPECT_EQ(SnapToZeroCrossing(*s.store, 2, 44100, 5000, 1558), 1558u);
}

TEST(CleanEdges, TrimSilenceFindsTheToneBetweenTwoSecondsOfSilence) {
    // Two seconds of hiss just under −50 dBFS (±103), a three-second tone in the right channel
    // only, two seconds of hiss.
    constexpr std::uint32_t second = 44100, toneStart = 2 * second, toneEnd = 5 * second;
    std::vector<std::int16_t> samples;
    std::uint32_t state = 1;
    for (std::uint32_t n = 0; n < 7 * second; ++n) {
        state = state * 1664525u + 1013904223u;
        const auto hiss = static_cast<std::int16_t>(static_cast<int>(state >> 24) * 103 / 255);
        const bool tone = n >= toneStart && n < toneEnd;
        samples.push_back(hiss);
        samples.push_back(tone ? static_cast<std::int16_t>(std::lround(
                                     3000 * std::sin(2 * std::numbers::pi * 440 * n / second)))
                               : hiss);
    }
    const Store s(2, samples);
    const auto [start, end] = TrimSilence(*s.store, 2, 44100, 0, 7 * second);
    EXPECT_NEAR(start, toneStart, 441.0);
    EXPECT_NEAR(end, toneEnd, 441.0);
    EXPECT_GE(start, toneStart);
    EXPECT_LE(end, toneEnd);

    // Silence shorter than 10 ms stays; a range that is silence throughout is left as it is.
    EXPECT_EQ(TrimSilence(*s.store, 2, 44100, toneStart - 200, toneEnd + 200),
              std::make_pair(toneStart - 200, toneEnd + 200));
    EXPECT_EQ(TrimSilence(*s.store, 2, 44100, 1000, 50000), std::make_pair(1000u, 50000u));

    // Stopped, it reads no further and moves nothing: the window drops what a stopped scan gives.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(TrimSilence(*s.store, 2, 44100, 0, 7 * second, &stop),
              std::make_pair(0u, 7 * second));
}

}  // namespace
}  // namespace kestrune
