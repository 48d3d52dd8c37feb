#include "document/TimeText.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Expected values worked out by hand: ms × rate ÷ 1000 and frames × 1000 ÷ rate, rounded to the
// nearest whole unit, ties to even, at every length.
TEST(TimeText, ConversionsAreExactToTheNearestFrame) {
    EXPECT_EQ(FramesToMs(44100, 44100), 1000u);
    const std::pair<std::uint32_t, std::uint32_t> msToFrames[] = {
        {1000, 44100},
        {30000, 1323000},
        {1, 44},    // 44.1
        {5, 220},   // 220.5 rounds to even
        {15, 662},  // 661.5 rounds to even
        // Near 3 hours 22 minutes single precision was off by up to 32 frames.
        {12'120'001, 534'492'044},  // 534492044.1
        {12'173'943, 536'870'886},  // 202:53.943: 536870886.3
        // The last milliseconds whose frames fit 32 bits …
        {97'391'000, 4'294'943'100},
        {97'391'540, 4'294'966'914},
        // … and the first that reach 2^32: the largest count, never a wrapped one.
        {97'391'549, UINT32_MAX},
        {97'392'052, UINT32_MAX},  // 1623:12.052
        {UINT32_MAX, UINT32_MAX},
    };
    for (const auto& [ms, frames] : msToFrames) EXPECT_EQ(MsToFrames(ms, 44100), frames) << ms;
    EXPECT_EQ(FramesToMs(536'870'911, 44100), 12'173'944u);  // 12173943.56…
    // The longest stereo working copy, 202:53.943 as Kestrune shows it.
    EXPECT_EQ(FramesToMs(536'870'900, 44100), 12'173'943u);
    EXPECT_EQ(FramesToMs(UINT32_MAX, 44100), 97'391'549u);  // 97391549.6
    EXPECT_EQ(FramesToMs(UINT32_MAX, 1000), UINT32_MAX);    // 2^32 ms does not fit
    EXPECT_EQ(MsToFrames(1, 48000), 48u);
    EXPECT_EQ(FramesToMs(33, 1000), 33u);

    // Every frame count survives frames → ms → frames within half a millisecond's frames, and
    // the length shown for a document, typed back, selects to its end.
    for (const std::uint32_t frames : {132'330u, 536'870'911u, 536'870'900u, 44'099u, 1u}) {
        const std::uint32_t shown = FramesToMs(frames, 44100);
        EXPECT_EQ(MsToFramesWithin(shown, 44100, frames),
                  std::min(MsToFrames(shown, 44100), frames))
            << frames;
        EXPECT_LE(MsToFramesWithin(shown, 44100, frames), frames);
        EXPECT_GE(MsToFramesWithin(shown, 44100, frames) + 23, frames) << frames;
        EXPECT_GT(MsToFramesWithin(shown + 1, 44100, frames), frames) << frames;
    }
}

TEST(TimeText, WritesAndReadsMinutesSecondsMillis) {
    EXPECT_EQ(MsToTimeText(0), "00:00.000");
    EXPECT_EQ(MsToTimeText(65250), "01:05.250");
    EXPECT_EQ(MsToTimeText(6000000), "100:00.000");
    for (const char* t : {"0:30.000", "00:30.000", "000:30.000"})
        EXPECT_EQ(TimeTextToMs(t), 30000u);
    EXPECT_EQ(TimeTextToMs("001:05.250"), 65250u);
    for (const char* bad : {"", "30", "1:30", "1.30:00", "a:00.000", "1:-5.000", "1:00.", ":00.000",
                            "99999999999:00.000"})
        EXPECT_FALSE(TimeTextToMs(bad)) << bad;
    // The longest time that fits 32 bits, one millisecond more, and far more: the value tells a
    // text too long to use from a malformed one.
    EXPECT_EQ(TimeTextToMs("71582:47.295"), UINT32_MAX);
    EXPECT_FALSE(TimeTextToMs("71582:47.296"));
    EXPECT_EQ(TimeTextValue("71582:47.296"), std::uint64_t{UINT32_MAX} + 1);
    EXPECT_GT(TimeTextValue("99999999999999999999999:00.000").value_or(0), UINT32_MAX);
    EXPECT_FALSE(TimeTextValue("1:00."));
}

}  // namespace
}  // namespace kestrune
