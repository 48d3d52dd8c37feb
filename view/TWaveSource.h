#pragma once

// The view's only way into the document's audio: its length and format, the peak index and the
// samples of the current store. Every read is clamped: frames at or beyond Frames (or beyond the
// store's end) and entries beyond the index are absent, never read. Each read takes the
// document's store lock itself, shared, and lets go before it returns, so no lock is ever held
// across a paint.
//
// Threads: UI thread only. The document counts as available while it is Ready and not Busy:
// during an operation its samples and index may be changing, and the view shows nothing.

#include <cstdint>

#include "view/ViewGeometry.h"

namespace kestrune {

class Twavefile;

class TWaveSource {
  public:
    // Reads through whatever `document` points at when a read is made (it may be null: nothing
    // is available). The pointer itself must outlive the source.
    explicit TWaveSource(Twavefile* const& document) : document_(document) {}

    // The document is attached, ready, idle and has a store.
    bool Available() const;
    std::uint32_t Frames() const;
    std::uint16_t Channels() const;
    std::uint32_t SampleRate() const;
    // The extremes of each of `channels` channels over peak blocks [b0, b0 + blocks) of the
    // index, blocks beyond the index absent (a column with none is silence).
    void PeakColumns(std::uint32_t b0, std::uint32_t blocks, int channels,
                     TColumnExtremes* out) const;

    // Largest and smallest sample of each channel over frames [first, first + count), clamped
    // to the document; channels ≥ Channels() are untouched. Returns false (leaving hi and lo as
    // they were) when no frame of the run exists.
    bool RawExtremes(std::uint32_t first, std::uint32_t count, std::int16_t* hi,
                     std::int16_t* lo) const;
    // Copies the interleaved samples of frames [first, first + count), clamped to the document,
    // to `out` (room for count × Channels() samples) and returns the frames copied.
    std::uint32_t ReadFrames(std::uint32_t first, std::uint32_t count, std::int16_t* out) const;

  private:
    Twavefile* const& document_;
};

}  // namespace kestrune
