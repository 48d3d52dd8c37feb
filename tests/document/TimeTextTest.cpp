#include "document/TimeText.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Expected values worked out by hand in single precision (24-bit mantissa), not by the code.
TEST(TimeText, ConversionsRoundThroughSinglePrecision) {
    EXPECT_EQ(FramesToMs(44100, 44100), 1000u);
    const std::pair<std::uint32_t, std::uint32_t> msToFrames[] = {
        {1000, 44100},
        {30000, 1323000},
        {1, 44},    // 44.1
        {5, 220},   // 220.5 rounds to even
        {15, 662},  // 661.5 rounds to even
        // 12120.001 s is 12120.0009765625 in a float; × 44100 = 534492043.07, and floats near
        // 2^29 are 32 apart.
        {12'120'001, 534'492'032},
        // The last milliseconds whose frames fit 32 bits (floats near 2^32 are 256 apart) …
        {97'391'000, 4'294'942'976},
        {97'391'540, 4'294'966'784},
        // … and the first that reach 2^32: the largest count, never a wrapped one.
        {97'391'541, UINT32_MAX},
        {97'392'052, UINT32_MAX},  // 1623:12.052
        {UINT32_MAX, UINT32_MAX},
    };
    for (const auto& [ms, frames] : msToFrames) EXPECT_EQ(MsToFrames(ms, 44100), frames) << ms;
    EXPECT_EQ(FramesToMs(UINT32_MAX, 44100), 97'391'544u);
    EXPECT_EQ(FramesToMs(UINT32_MAX, 1000), UINT32_MAX);  // 2^32 ms does not fit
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
