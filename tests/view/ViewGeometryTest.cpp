// The view's arithmetic: mapping, zoom steps, scroll increments, rulers, lanes and the extremes
// of a waveform column.

#include "view/ViewGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

namespace kestrune {
namespace {

constexpr std::uint32_t Rate = 44100;

TEST(ViewGeometryTest, FramesAndPixelsRoundTiesToEven) {
    EXPECT_EQ(FrameToPx(10000, 0, 100), 100);
    EXPECT_EQ(FrameToPx(150, 0, 100), 2);  // 1.5
    EXPECT_EQ(FrameToPx(250, 0, 100), 2);  // 2.5
    EXPECT_EQ(FrameToPx(0, 1000, 55), -18);
    EXPECT_EQ(FrameToPx(5, 4, 0.25), 4);
    EXPECT_EQ(PxToFrame(300, 0, 100), 30000u);
    EXPECT_EQ(PxToFrame(5, 7, 0.5), 9u);   // Round(2.5) = 2
    EXPECT_EQ(PxToFrame(7, 7, 0.5), 11u);  // Round(3.5) = 4
}

TEST(ViewGeometryTest, ZoomIsWholeAboveOneAndNeverZero) {
    EXPECT_EQ(ZoomOf(1000, 800), 1.0);  // 1.25 truncated
    EXPECT_EQ(ZoomOf(800 * 512, 800), 512.0);
    EXPECT_EQ(ZoomOf(800 * 512 - 1, 800), 511.0);
    EXPECT_EQ(ZoomOf(100, 800), 0.125);
    EXPECT_EQ(ZoomOf(0, 800), 0.00001);
    EXPECT_GT(ZoomOf(100, 0), 0.0);
}

TEST(ViewGeometryTest, ZoomStepsAndTheRangeAroundTheCursor) {
    EXPECT_EQ(ZoomInFrames(16), 11u);
    EXPECT_EQ(ZoomInFrames(150), 100u);
    EXPECT_EQ(ZoomOutFrames(11, 1000), 16u);  // 16.5, ties to even
    EXPECT_EQ(ZoomOutFrames(0, 1000), 2u);    // an empty range counts as one frame
    EXPECT_EQ(ZoomOutFrames(800, 1000), 1000u);

    const struct {
        std::uint32_t cursor, visible, length;
        TFrameRange range;
    } cases[] = {
        {50000, 1000, 100000, {49500, 50500}},    // centred
        {10, 1000, 100000, {0, 1000}},            // near the start
        {99999, 1000, 100000, {99000, 100000}},   // at the last frame
        {200000, 1000, 100000, {99000, 100000}},  // beyond the end
        {5, 2000, 1000, {0, 1000}},               // never more than the document
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentreOn(c.cursor, c.visible, c.length), c.range) << c.cursor;
}

TEST(ViewGeometryTest, ScrollIncrementsStayInSixteenBits) {
    EXPECT_EQ(ZoomScrollSteps(0), (TScrollSteps{1, 50}));
    EXPECT_EQ(ZoomScrollSteps(100), (TScrollSteps{500, 25000}));
    EXPECT_EQ(ZoomScrollSteps(1000), (TScrollSteps{5000, 65535}));
    EXPECT_EQ(ZoomScrollSteps(100000), (TScrollSteps{65535, 65535}));
    EXPECT_EQ(FullScrollSteps(300, 800), (TScrollSteps{0, 0}));  // short document: no step
    EXPECT_EQ(FullScrollSteps(44100 * 60, 800), (TScrollSteps{6615, 65535}));
    EXPECT_EQ(FullScrollSteps(44100 * 3600, 800).small, 65535);
}

TEST(ViewGeometryTest, FormatTime) {
    EXPECT_EQ(FormatTime(0), "00:00.000");
    EXPECT_EQ(FormatTime(65250), "01:05.250");
    EXPECT_EQ(FormatTime(3 * 3600 * 1000), "180:00.000");
}

std::vector<int> Xs(const TRuler& r) {
    std::vector<int> xs;
    for (const auto& t : r.ticks) xs.push_back(t.x);
    return xs;
}

TEST(ViewGeometryTest, TimeRulerSpacingPositionsAndLabels) {
    const TRuler threeMinutes = TimeRuler(0, 180 * Rate, Rate, 800);
    EXPECT_EQ(threeMinutes.step, 30000);
    EXPECT_EQ(threeMinutes.tickPx, 133);
    EXPECT_EQ(Xs(threeMinutes), (std::vector<int>{0, 133, 266, 399, 532, 665, 798}));
    EXPECT_EQ(threeMinutes.ticks.front().label, "00:00.000");
    EXPECT_EQ(threeMinutes.ticks.back().label, "03:00.000");

    const TRuler tenSeconds = TimeRuler(0, 10 * Rate, Rate, 800);
    EXPECT_EQ(tenSeconds.step, 1500);
    EXPECT_EQ(tenSeconds.tickPx, 120);
    EXPECT_EQ(tenSeconds.ticks[1], (TRulerTick{120, "00:01.500"}));
    EXPECT_EQ(tenSeconds.ticks[2], (TRulerTick{240, "00:03.000"}));

    const TRuler oneSecond = TimeRuler(65 * Rate, 66 * Rate, Rate, 800);
    EXPECT_EQ(oneSecond.step, 150);
    EXPECT_EQ(oneSecond.ticks[0], (TRulerTick{-40, "01:04.950"}));
    EXPECT_EQ(oneSecond.ticks[1], (TRulerTick{80, "01:05.100"}));

    const TRuler fewFrames = TimeRuler(0, 441, Rate, 800);
    EXPECT_EQ(fewFrames.step, 5);
    EXPECT_EQ(fewFrames.tickPx, 400);

    const TRuler threeHours = TimeRuler(0, 3 * 3600 * Rate, Rate, 800);
    EXPECT_EQ(threeHours.step, 1800000);
    EXPECT_EQ(threeHours.ticks.back().label, "180:00.000");
}

TEST(ViewGeometryTest, ATimeRulerWithoutSpacingStillEnds) {
    // One column: a spacing that rounds to 0 would never reach the edge.
    const TRuler narrow = TimeRuler(0, 180 * Rate, Rate, 1);
    EXPECT_EQ(narrow.tickPx, 0);
    EXPECT_EQ(narrow.ticks.size(), 1u);
    EXPECT_EQ(TimeRuler(0, 180 * Rate, Rate, 0).ticks.size(), 1u);
    EXPECT_EQ(TimeRuler(1000, 1000, Rate, 800).ticks.size(), 1u);  // nothing visible
}

TEST(ViewGeometryTest, SampleRulerSpacingPositionsAndLabels) {
    const TRuler second = SampleRuler(0, 44100, ZoomOf(44100, 800));
    EXPECT_EQ(second.step, 5000);
    EXPECT_EQ(second.tickPx, 90);
    ASSERT_EQ(second.ticks.size(), 9u);
    EXPECT_EQ(second.ticks[8], (TRulerTick{720, "40000"}));

    const TRuler shifted = SampleRuler(1000, 45100, ZoomOf(44100, 800));
    EXPECT_EQ(shifted.ticks[0], (TRulerTick{-18, "0"}));

    const TRuler small = SampleRuler(0, 5000, ZoomOf(5000, 800));
    EXPECT_EQ(small.step, 500);
    EXPECT_EQ(small.ticks.size(), 11u);

    EXPECT_EQ(SampleRuler(0, 100, ZoomOf(100, 800)).step, 16);
    EXPECT_EQ(SampleRuler(0, 0, ZoomOf(0, 800)).ticks.size(), 1u);
}

TEST(ViewGeometryTest, MinorTicksDivideTheSpacingInTen) {
    EXPECT_EQ(MinorTickPx(0, 133, 1), 13);  // 13.3
    EXPECT_EQ(MinorTickPx(0, 133, 5), 66);  // 66.5, ties to even
    EXPECT_EQ(MinorTickPx(-40, 120, 9), 68);
}

TEST(ViewGeometryTest, RulerLabelsLieWholeInsideTheRulerWithoutOverlapping) {
    constexpr int None = INT_MIN;
    const struct {
        int x, labelWidth, width, prevRight;
        std::optional<int> left;
    } cases[] = {
        {133, 45, 800, 0, 123},  // 10 columns left of the tick
        {0, 45, 800, None, 0},   // the first label moves right to the edge
        {4, 45, 800, None, 0},
        {798, 45, 800, 700, 755},  // the last moves left to end at the edge
        {799, 45, 800, 700, 755},
        {-1, 45, 800, None, {}},  // ticks outside the ruler have none
        {800, 45, 800, 700, {}},
        {798, 45, 800, 760, {}},   // moved left it would cover the previous one
        {150, 45, 800, 140, 140},  // touching is not covering
        {150, 45, 800, 141, {}},
        {5, 120, 100, None, 0},  // wider than the ruler: at its left edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(RulerLabelLeft(c.x, c.labelWidth, c.width, c.prevRight), c.left)
            << c.x << " " << c.labelWidth << " " << c.width << " " << c.prevRight;
}

TEST(ViewGeometryTest, DevicePixelsOfALogicalPixel) {
    EXPECT_EQ(DevicePx(0, 2), 0);
    EXPECT_EQ(DevicePx(7, 1), 7);
    EXPECT_EQ(DevicePx(7, 2), 14);
    EXPECT_EQ(DevicePx(-3, 2), -6);
    EXPECT_EQ(DevicePx(3, 1.5), 4);  // 4.5, ties to even
    EXPECT_EQ(DevicePx(5, 1.5), 8);  // 7.5
    EXPECT_EQ(DevicePx(3, 1.25), 4);
}

TEST(ViewGeometryTest, LanesAndTheVerticalScale) {
    // 250-pixel control, 20-pixel ruler: a 230-pixel wave area.
    EXPECT_EQ(LaneCentre(230, 1, 0, 20), 135);
    EXPECT_EQ(LaneCentre(230, 2, 0, 20), 78);   // 57.5 → 58
    EXPECT_EQ(LaneCentre(230, 2, 1, 20), 192);  // 172.5 → 172
    EXPECT_EQ(LaneBoundary(230, 2, 0, 20), 135);
    EXPECT_DOUBLE_EQ(LevelScale(250, 2), 32768.0 / 250 * 6);
    const double s = LevelScale(250, 1);
    EXPECT_EQ(SampleRow(135, 32767, s), 52);
    EXPECT_EQ(SampleRow(135, -32768, s), 218);
    EXPECT_EQ(SampleRow(135, 0, s), 135);
}

TEST(ViewGeometryTest, PeakColumnsTakeTheExtremeMetFirstFirst) {
    // Two channels, four blocks.
    const Tindexdata index = {
        {100, -50}, {10, -10},   // block 0
        {300, -20}, {20, -400},  // block 1
        {50, -600}, {30, -30},   // block 2
        {0, 0},     {0, 0},      // block 3
    };
    EXPECT_EQ(PeakColumn(index, 0, 3, 2, 0), (TColumnExtremes{300, -600}));  // max at 1, min at 2
    EXPECT_EQ(PeakColumn(index, 0, 3, 2, 1), (TColumnExtremes{-400, 30}));   // min at 1, max at 2
    EXPECT_EQ(PeakColumn(index, 1, 1, 2, 1), (TColumnExtremes{20, -400}));   // same block: max
    // Blocks past the index are absent; a column with none is silence.
    EXPECT_EQ(PeakColumn(index, 3, 5, 2, 0), (TColumnExtremes{0, 0}));
    EXPECT_EQ(PeakColumn(index, 2, 5, 2, 0), (TColumnExtremes{50, -600}));
    EXPECT_EQ(PeakColumn(index, 9, 2, 2, 0), (TColumnExtremes{0, 0}));
    EXPECT_EQ(PeakColumnFirstBlock(3, 512, 1000), 4u);  // (1536 + 1000) / 512
    EXPECT_EQ(PeakColumnBlocks(512), 2u);
    EXPECT_EQ(PeakColumnBlocks(1535), 3u);
}

}  // namespace
}  // namespace kestrune
