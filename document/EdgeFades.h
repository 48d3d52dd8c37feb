#pragma once

// The quarter-sine fades of FadeIn and FadeOut as arithmetic, and the pair of them at both ends
// of an exported range ("smooth edges"), applied to the samples on their way to the file so that
// the document itself stays as it is.
//
// Pure functions and a value type; any thread.

#include <cstdint>

namespace kestrune {

// The gain of frame `i` (0 ≤ i < n) of a fade `n` frames long: sin(i × 90° ÷ n) fading in (0 at
// the first frame, just under 1 at the last), cos(i × 90° ÷ n) fading out (1 at the first frame,
// just over 0 at the last).
double FadeGain(bool in, std::uint32_t i, std::uint32_t n) noexcept;

// A fade-in over the first min(fadeFrames, length) frames of a range `length` frames long and a
// fade-out over its last as many, the same samples FadeIn and then FadeOut over those frames
// would give (each rounds to the nearest 16-bit value and saturates). Where a short range makes
// them overlap, a frame takes both gains, fade-in first.
class EdgeFades {
  public:
    EdgeFades(std::uint32_t channels, std::uint32_t length, std::uint32_t fadeFrames) noexcept;

    // The frames each fade covers (0: the samples pass unchanged).
    std::uint32_t Frames() const noexcept { return fade; }

    // Applies the fades in place to `count` interleaved samples that begin at sample `first` of
    // the range (sample s belongs to frame s ÷ channels; neither `first` nor `count` needs to be
    // a whole number of frames). Samples outside the two fades are left as they are. No
    // allocation.
    void Apply(std::int16_t* samples, std::uint64_t first, std::uint32_t count) const noexcept;

  private:
    std::uint64_t channels;
    std::uint64_t length;  // frames
    std::uint32_t fade;    // frames
};

}  // namespace kestrune
