#pragma once

// Resampling of interleaved 16-bit audio held in memory (wave data pasted from another program)
// with the converter the loader uses: libswresample with the SoX engine at high quality (its own
// long windowed-sinc filter where FFmpeg lacks libsoxr). Pure function; any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune {

// `samples` (frames × `channels` interleaved, 1 ≤ channels ≤ 8) at `fromRate` Hz as the same
// channels at `toRate` Hz: about frames × toRate ÷ fromRate frames, the converter's tail
// included. The same samples when the rates are equal. Raises std::runtime_error when the
// converter cannot be set up; std::bad_alloc when the result does not fit in memory.
std::vector<std::int16_t> ResamplePcm16(std::span<const std::int16_t> samples, int channels,
                                        int fromRate, int toRate);

}  // namespace kestrune
