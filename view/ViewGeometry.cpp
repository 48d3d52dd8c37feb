/*
 * Pure arithmetic behind the waveform view: frame and pixel mapping, zoom and scroll increments,
 * ruler ticks and labels, lane layout and the extremes of one column. No function keeps state;
 * each works from its arguments alone. Intermediates are taken in 64 bits and clamped back into
 * int, uint32 or the scroll bar's 16 bits, so far-off frames saturate rather than wrap. Rounding
 * goes through RoundEven, so a half goes to the even neighbour.
 */
#include "view/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kestrune {

namespace {

// Round, ties to even (the default rounding mode), as a 64-bit integer.
std::int64_t RoundEven(double v) {
    return static_cast<std::int64_t>(std::nearbyint(v));
}

int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Limits a scroll increment to the scroll bar's 16-bit range.
int Limit16(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, 65535));
}

}  // namespace

int FrameToPx(std::uint32_t frame, std::uint32_t first, double fpp) {
    const auto diff = static_cast<std::int64_t>(frame) - static_cast<std::int64_t>(first);
    // The difference is signed, so frames before `first` give negative columns: frame 1000, first
    // 1200, fpp 2.5 gives −200 / 2.5 = −80.
    return ClampToInt(RoundEven(static_cast<double>(diff) / fpp));
}

std::uint32_t PxToFrame(int x, std::uint32_t first, double fpp) {
    // A negative x can land before frame 0, which the clamp turns into 0: x −10, fpp 4, first 20
    // gives −20, so 0.
    const std::int64_t f = RoundEven(x * fpp) + first;
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(f, 0, std::numeric_limits<std::uint32_t>::max()));
}

double ZoomOf(std::uint32_t visible, int width) {
    if (width <= 0) return visible == 0 ? 0.00001 : static_cast<double>(visible);
    double z = static_cast<double>(visible) / width;
    // Zooms above 1 frame per column are whole numbers: 10000 frames over 800 columns gives 12.5,
    // so 12, while 400 over 800 stays 0.5.
    if (z > 1) z = std::trunc(z);
    // FrameToPx and the rulers divide by the zoom, so it never returns 0.
    if (z == 0) z = 0.00001;
    return z;
}

std::uint32_t ZoomInFrames(std::uint32_t visible) {
    // 1000 visible frames become Round(666.67) = 667.
    return static_cast<std::uint32_t>(RoundEven(visible / 1.5));
}

std::uint32_t ZoomOutFrames(std::uint32_t visible, std::uint32_t length) {
    // The max with 1 lets a view showing 0 frames zoom out: 1 × 1.5 rounds to even, giving 2.
    const std::int64_t v = RoundEven(std::max<std::uint32_t>(visible, 1) * 1.5);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(v, length));
}

TFrameRange CentreOn(std::uint32_t cursor, std::uint32_t visible, std::uint32_t length) {
    visible = std::min(visible, length);
    const std::uint32_t half = visible / 2;
    if (cursor < half) return {0, visible};
    // The 64-bit sum keeps a cursor near 2^32 from wrapping. For cursor 90, visible 40, length
    // 100, half is 20 and 110 > 100, so the range becomes [60, 100).
    if (std::uint64_t{cursor} + half > length) return {length - visible, length};
    return {cursor - half, cursor - half + visible};
}

TScrollSteps ZoomScrollSteps(std::uint32_t perPixel) {
    std::int64_t small = std::int64_t{perPixel} * 5;
    if (small == 0) small = 1;
    // Large is 50 × the already clamped small, clamped again: perPixel 300 gives small 1500 and
    // large 65535 instead of 75000.
    return {Limit16(small), Limit16(Limit16(small) * 50)};
}

TScrollSteps FullScrollSteps(std::uint32_t visible, int width) {
    // With 48000 visible frames over 800 columns, small is 120 and large is 6000.
    const std::int64_t small = width <= 0 ? 65535 : (2 * std::int64_t{visible}) / width;
    return {Limit16(small), Limit16(Limit16(small) * 50)};
}

std::string FormatTime(std::uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2u:%.2u.%.3u", ms / 60000, (ms % 60000) / 1000, ms % 1000);
    return text;
}

TRuler TimeRuler(std::uint32_t first, std::uint32_t last, std::uint32_t rate, int width) {
    TRuler r{};
    if (rate == 0) return r;
    const double startMs = static_cast<double>(first) / rate * 1000;
    const double endMs = static_cast<double>(last) / rate * 1000;
    const double span = endMs - startMs;

    std::int64_t step0 = static_cast<std::int64_t>(std::trunc(span / 6));
    // A span under 6 ms gives step0 0, so 1; a span from 6 to 29 ms gives 5.
    if (step0 < 5) step0 = step0 >= 1 ? 5 : 1;
    const std::int64_t base = step0 > 300000 ? 300 : step0 > 60000 ? 60 : 5;
    std::int64_t mult = 1;
    while (step0 / (base * mult) > 0) mult *= 10;
    if (mult >= 10) mult /= 10;
    // Worked case, span 10000 ms: step0 1666, base 5, and the loop stops at mult 1000 since 1666 /
    // 5000 is 0. Mult becomes 100, and the step is 1666 − 1666 % 500 = 1500.
    std::int64_t step = step0 - step0 % (base * mult);
    if (step == 0) step = step0;
    r.step = step;

    double msPerPixel = width > 0 ? span / width : 0;
    // A width of 0 or an empty span makes the spacing huge (capped at 1e15), so the loop below
    // emits one tick.
    if (msPerPixel == 0) msPerPixel = 1e-10;
    r.tickPx = RoundEven(std::min(step / msPerPixel, 1e15));

    std::int64_t labelMs = RoundEven(startMs / step) * step;
    std::int64_t x = RoundEven(std::clamp((labelMs - startMs) / msPerPixel, -1e15, 1e15));
    // The nearest step multiple may lie right of column 0; it then moves back one step so the
    // first tick is at or left of 0. For start 1200 ms and step 500, Round(2.4) × 500 = 1000,
    // which already lies left of 0 and is kept.
    if (x > 0) {
        x -= r.tickPx;
        labelMs -= step;
    }
    // A spacing of 0 would never reach the right edge: one tick then.
    do {
        r.ticks.push_back({ClampToInt(x), FormatTime(static_cast<std::uint32_t>(labelMs))});
        x += r.tickPx;
        labelMs += step;
    } while (r.tickPx > 0 && x < width);
    return r;
}

TRuler SampleRuler(std::uint32_t first, std::uint32_t last, double fpp) {
    TRuler r{};
    const std::uint32_t visible = last >= first ? last - first : 0;
    const std::int64_t step0 = visible / 6;
    const std::int64_t unit = visible > 10000 ? 5000 : 500;
    // Steps are multiples of 5000 frames above 10000 visible, else of 500. 48000 visible gives
    // 8000, so 5000; 2400 visible gives 400, which truncates to 0 and so falls back to 400.
    std::int64_t step = (step0 / unit) * unit;
    if (step == 0) step = step0;
    if (step == 0) step = 1;
    r.step = step;
    const std::int64_t count = visible / step;
    // Unlike the time ruler, spacing and first column are truncated, not rounded.
    r.tickPx = static_cast<std::int64_t>(std::trunc(std::min(step / fpp, 1e15)));
    const std::int64_t label = (first / step) * step;
    const std::int64_t x = static_cast<std::int64_t>(std::trunc((label - first) / fpp));
    for (std::int64_t i = 0; i <= count; ++i)
        r.ticks.push_back({ClampToInt(x + i * r.tickPx), std::to_string(label + i * step)});
    return r;
}

int MinorTickPx(int x, std::int64_t tickPx, int i) {
    // With x 100, tickPx 75 and i 3, the sum 122.5 ties to even, giving 122.
    return ClampToInt(RoundEven(i * (static_cast<double>(tickPx) / 10) + x));
}

std::optional<int> RulerLabelLeft(int x, int labelWidth, int width, int prevRight) {
    if (x < 0 || x >= width) return std::nullopt;
    // With width 800 and a label 40 wide, a tick at 5 gives left 0 and a tick at 790 gives 760.
    const int left = std::max(std::min(x - 10, width - labelWidth), 0);
    if (left < prevRight) return std::nullopt;
    return left;
}

int DevicePx(int v, double dpr) {
    return ClampToInt(RoundEven(v * dpr));
}

int LaneCentre(int waveHeight, int n, int c, int top) {
    // With waveHeight 300 and two lanes, lane 1's centre is 75 × 3 = 225 rows below `top`.
    return ClampToInt(RoundEven(static_cast<double>(waveHeight) / (2 * n) * (2 * c + 1)) + top);
}

int LaneBoundary(int waveHeight, int n, int c, int top) {
    return ClampToInt(RoundEven(static_cast<double>(waveHeight) / (2 * n) * (2 * c + 2)) + top);
}

double LevelScale(int viewHeight, int n) {
    // With viewHeight 400 and two lanes, 32768 / 400 × 6 = 491.52 sample units per row.
    return 32768.0 / std::max(viewHeight, 1) * 3 * n;
}

int SampleRow(int centre, int v, double s) {
    return centre - static_cast<int>(RoundEven(v / s));
}

std::uint32_t PeakColumnFirstBlock(int x, double z, std::uint32_t first) {
    return static_cast<std::uint32_t>(std::trunc((x * z + first) / BlockFrames));
}

std::uint32_t PeakColumnBlocks(double z) {
    return static_cast<std::uint32_t>(std::trunc(z / BlockFrames)) + 1;
}

TColumnExtremes PeakColumn(const Tindexdata& index, std::uint32_t b0, std::uint32_t blocks,
                           int channels, int c) {
    // Entries are block-major with channels interleaved: block b, channel c sits at b × channels +
    // c. With zero channels the column reads as silence.
    const std::uint64_t available = channels > 0 ? index.size() / channels : 0;
    if (b0 >= available) return {0, 0};
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, available - b0));
    std::int16_t hi = -32768, lo = 32767;
    std::uint32_t hiAt = 0, loAt = 0;
    const Tindextype* e = index.data() + std::size_t{b0} * channels + c;
    for (std::uint32_t j = 0; j < n; ++j, e += channels) {
        // Strict comparisons keep the earliest position of a repeated extreme.
        if (e->Max > hi) {
            hi = e->Max;
            hiAt = j;
        }
        if (e->Min < lo) {
            lo = e->Min;
            loAt = j;
        }
    }
    // The maximum comes first when it was met no later than the minimum, so a tie of positions
    // puts the maximum first.
    if (hiAt > loAt) return {lo, hi};
    return {hi, lo};
}

}  // namespace kestrune
