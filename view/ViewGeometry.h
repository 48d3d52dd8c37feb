#pragma once

// The waveform view's arithmetic as pure functions: the frame ↔ pixel mapping, the zoom and its
// steps, the scroll bar's increments, both rulers' ticks and labels, the lane layout and the
// vertical scale, and the extremes of one waveform column. Round is nearest with ties to even,
// Trunc toward zero.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/TFilter.h"

namespace kestrune {

// --- Frames and pixels ---

// Pixel column of `frame`: Round((frame − first) / fpp), the difference taken signed.
int FrameToPx(std::uint32_t frame, std::uint32_t first, double fpp);
// Frame of pixel column `x`: Round(x × fpp) + first, clamped to 0 … 2^32 − 1.
std::uint32_t PxToFrame(int x, std::uint32_t first, double fpp);
// The zoom for `visible` frames over `width` columns: visible / width, truncated when above 1,
// 0.00001 when 0 (and for a width of 0).
double ZoomOf(std::uint32_t visible, int width);

// --- Zoom steps and the range around the cursor ---

// Frames visible after zooming in: Round(visible / 1.5).
std::uint32_t ZoomInFrames(std::uint32_t visible);
// Frames visible after zooming out: Round(max(visible, 1) × 1.5), at most `length`.
std::uint32_t ZoomOutFrames(std::uint32_t visible, std::uint32_t length);

struct TFrameRange {
    std::uint32_t first;
    std::uint32_t last;  // one past the last visible frame
    bool operator==(const TFrameRange&) const = default;
};
// `visible` frames (≤ length) centred on `cursor`, kept inside [0, length).
TFrameRange CentreOn(std::uint32_t cursor, std::uint32_t visible, std::uint32_t length);

// The scroll bar's arrow and page increments, limited to its 16-bit range 0 … 65535.
struct TScrollSteps {
    int small;
    int large;
    bool operator==(const TScrollSteps&) const = default;
};
// After a zoom: `perPixel` × 5 (1 when that is 0), large 50 × small.
TScrollSteps ZoomScrollSteps(std::uint32_t perPixel);
// After ZoomFull: (2 × visible) / width (may be 0), large 50 × small.
TScrollSteps FullScrollSteps(std::uint32_t visible, int width);

// --- Rulers ---

// One labelled tick: its column (may lie left of the area) and its label.
struct TRulerTick {
    int x;
    std::string label;
    bool operator==(const TRulerTick&) const = default;
};
struct TRuler {
    std::int64_t step;    // ms (time ruler) or frames (sample ruler) between labelled ticks
    std::int64_t tickPx;  // pixels between labelled ticks
    std::vector<TRulerTick> ticks;
};

// "%.2u:%.2u.%.3u" of minutes, seconds and milliseconds: 65250 → "01:05.250".
std::string FormatTime(std::uint32_t ms);
// The time ruler for frames [first, last) at `rate` over `width` columns. The first tick lies at
// or left of column 0, the last left of `width`; a spacing that rounds to 0 gives one tick.
TRuler TimeRuler(std::uint32_t first, std::uint32_t last, std::uint32_t rate, int width);
// The frame ruler for frames [first, last) at zoom `fpp`: count + 1 ticks from at or left of 0.
TRuler SampleRuler(std::uint32_t first, std::uint32_t last, double fpp);
// Column of minor tick i (1 … 9) of the labelled tick at x: Round(i × (tickPx / 10) + x).
int MinorTickPx(int x, std::int64_t tickPx, int i);
// Left edge of the label, `labelWidth` wide, of the tick at x on a ruler `width` wide whose
// previous label ends before column `prevRight` (exclusive; INT_MIN for the first). The label
// starts 10 columns left of its tick, moved right or left as far as it takes to lie whole inside
// [0, width) (at 0 when it is wider than the ruler). A tick outside [0, width) has no label, nor
// has one whose label would overlap the previous label: nothing is drawn cut or over another.
std::optional<int> RulerLabelLeft(int x, int labelWidth, int width, int prevRight);

// --- Device pixels ---

// The first device pixel of logical pixel v at a device pixel ratio `dpr` (≥ 1 in practice):
// Round(v × dpr). Logical pixel v covers device pixels [DevicePx(v), DevicePx(v + 1)).
int DevicePx(int v, double dpr);

// --- Lanes and the vertical scale ---

// Centre line of lane c of n over a wave area `waveHeight` high starting at `top`.
int LaneCentre(int waveHeight, int n, int c, int top);
// Boundary line between lanes c and c + 1.
int LaneBoundary(int waveHeight, int n, int c, int top);
// Sample units per pixel for n lanes in a control `viewHeight` high: 32768 / viewHeight × 3 × n.
double LevelScale(int viewHeight, int n);
// Row of sample value v in a lane centred at `centre`: centre − Round(v / s).
int SampleRow(int centre, int v, double s);

// --- Waveform columns ---

// The two extremes of a column for one channel, in drawing order.
struct TColumnExtremes {
    std::int16_t first;
    std::int16_t second;
    bool operator==(const TColumnExtremes&) const = default;
};
// Which peak blocks a column at zoom z ≥ 512 reads: Trunc(z / 512) + 1 from the block holding
// frame Trunc(x × z) + first.
std::uint32_t PeakColumnFirstBlock(int x, double z, std::uint32_t first);
std::uint32_t PeakColumnBlocks(double z);
// Extremes of channel c over `blocks` groups of an index of `channels` channels starting at
// block b0. Entries beyond the index are absent; a column with none reads as silence. The
// extreme met first comes first (the maximum on a tie).
TColumnExtremes PeakColumn(const Tindexdata& index, std::uint32_t b0, std::uint32_t blocks,
                           int channels, int c);
// Raw-mode extremes from a column's largest and smallest sample: the maximum first.
inline TColumnExtremes RawColumn(std::int16_t hi, std::int16_t lo) {
    return {hi, lo};
}

}  // namespace kestrune
