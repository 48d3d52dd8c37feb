#pragma once

// Streaming resampling of interleaved signed 16-bit audio (wave data pasted from another
// program) with the converter the loader uses (SoxResampler). The audio goes in and comes out a
// block at a time, so that the converter holds no more than a bounded number of frames whatever
// the length or the ratio of the rates.
//
// Threads: one thread at a time.

#include <cstdint>

#include "codec/SoxResampler.h"

namespace kestrune {

class PcmResampler {
  public:
    // `channels` 1 … 8, rates above zero and different. Raises std::runtime_error when the
    // converter cannot be set up.
    PcmResampler(int channels, int fromRate, int toRate);
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    // The frames the SoX converter makes of `frames` input frames, its tail included:
    // frames × toRate ÷ fromRate rounded to the nearest whole frame, halves up.
    static std::uint64_t OutputFrames(std::uint64_t frames, int fromRate, int toRate);

    // The input frames to give Convert at a time so that one call makes at most about half of
    // `room` output frames (at least one frame).
    int InputStep(int room) const noexcept;

    // Gives the converter `frames` frames from `in` (0: none, to take what it still holds) and
    // puts up to `room` converted frames into `out`; what does not fit stays with the converter
    // for the next call. Returns the frames put into `out`. Raises std::runtime_error when the
    // converter fails.
    int Convert(const std::int16_t* in, int frames, std::int16_t* out, int room);
    // After the last input: up to `room` frames of what the converter still holds and its
    // tail; 0 once all is out.
    int Drain(std::int16_t* out, int room);

  private:
    SwrContextPtr context;
    int fromRate;
    int toRate;
};

}  // namespace kestrune
