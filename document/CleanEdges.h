#pragma once

// Clean edges for a selection of the working copy, so that a ringtone neither clicks where it
// was cut nor starts late: snapping an edge to a zero crossing, and trimming silence off both
// ends. Pure reads of a store through TLargeFile::readblock: any thread may call them beside the
// view and the player (the document's readers hold its StoreLock shared around the call).
// Frames are sample frames of `channels` interleaved 16-bit samples; ranges are half-open.

#include <atomic>
#include <cstdint>
#include <utility>

namespace kestrune {

class TLargeFile;

// How far an edge may move to a zero crossing, and how long silence must last to be trimmed.
constexpr std::uint32_t EdgeReachMs = 10;
// Silence: every channel below −50 dBFS, i.e. |sample| ≤ 103 of 32768.
constexpr int SilenceLevel = 103;

// The frame nearest to `frame` within EdgeReachMs (at `rate` Hz) where the sum of the channels
// crosses zero upwards: the frame before sums below zero and this one to zero or more. On a tie
// the earlier one; `frame` itself when there is none. Frames are looked for in 1 … frames − 1,
// `frames` being the store's length in frames.
std::uint32_t SnapToZeroCrossing(const TLargeFile& store, std::uint32_t channels,
                                 std::uint32_t rate, std::uint32_t frames, std::uint32_t frame);

// [start, end) with both edges snapped (SnapToZeroCrossing); the range as given when the snapped
// edges would leave it empty.
std::pair<std::uint32_t, std::uint32_t> SnapSelection(const TLargeFile& store,
                                                      std::uint32_t channels, std::uint32_t rate,
                                                      std::uint32_t frames, std::uint32_t start,
                                                      std::uint32_t end);

// [start, end) with its edges moved inward past leading and trailing silence that lasts at least
// EdgeReachMs; shorter silence stays. A range that is silence throughout is returned as given,
// and so is the range once `stop` (when given; read between blocks) turns true.
std::pair<std::uint32_t, std::uint32_t> TrimSilence(const TLargeFile& store, std::uint32_t channels,
                                                    std::uint32_t rate, std::uint32_t start,
                                                    std::uint32_t end,
                                                    const std::atomic<bool>* stop = nullptr);

}  // namespace kestrune
