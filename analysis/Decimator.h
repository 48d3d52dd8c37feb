#pragma once

// Mixes 16-bit frames of one or two interleaved channels to mono and lowers the rate by a whole
// factor (44100 Hz → 11025 Hz), through a windowed-sinc low-pass applied at the kept samples only.
// Output samples are floats in −1 … 1. Output sample m stands for input frame m × Factor(), the
// filter's delay already taken out (the first samples see silence before the start).
//
// Not thread-safe: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune {

class Decimator {
  public:
    // The largest number of frames one Push takes.
    static constexpr std::uint32_t MaxChunk = 1u << 16;

    // `rate` in Hz; the factor is the whole number that brings it nearest `targetRate`
    // (at least 1). Raises std::invalid_argument for 0 channels, more than 2, or rate 0.
    Decimator(std::uint32_t rate, std::uint16_t channels, std::uint32_t targetRate = 11025);

    std::uint32_t Factor() const noexcept { return factor_; }
    double OutputRate() const noexcept { return static_cast<double>(rate_) / factor_; }

    // Takes `frames` (≤ MaxChunk) frames and writes the mono samples they complete to `out`,
    // which must hold frames / Factor() + 1 values. Returns how many it wrote.
    std::size_t Push(const std::int16_t* samples, std::uint32_t frames, float* out);
    // After the last Push: writes the samples still held back by the filter's delay (at most
    // Taps() / Factor() + 1 values) and returns how many. In all, the pushes and Finish write
    // one sample per Factor() frames pushed, rounded up.
    std::size_t Finish(float* out);

    std::size_t Taps() const noexcept { return taps_.size(); }

  private:
    std::size_t Filter(std::size_t available, float* out);

    std::uint32_t rate_;
    std::uint16_t channels_;
    std::uint32_t factor_;
    std::vector<float> taps_;
    std::vector<float> mono_;    // filter history followed by the newest chunk
    std::vector<float> phases_;  // mono_ split into Factor() phases of phaseSize_ values each
    std::size_t phaseSize_ = 0;
    std::size_t held_ = 0;        // valid samples in mono_
    std::uint64_t consumed_ = 0;  // input frames before mono_[0]
    std::uint64_t nextOut_ = 0;   // the input frame of the next output sample
    std::uint64_t received_ = 0;  // input frames pushed so far
};

}  // namespace kestrune
