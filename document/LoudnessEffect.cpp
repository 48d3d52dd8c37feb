// The loudness normalisation: one gain over a range, chosen from its EBU R128 measurement.

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/LoudnessMeter.h"
#include "document/Twavefile.h"

namespace kestrune {

void Twavefile::NormalizeLoudness(std::uint32_t start, std::uint32_t end, double targetLufs) {
    // Ignored while an operation runs or for a NaN or infinite target; the previous result is
    // cleared and only the target kept, for the operation to fill in.
    if (busy || !std::isfinite(targetLufs)) return;
    loudnessChange = {};
    loudnessChange.targetLufs = targetLufs;
    StartRangeEdit(TOperation::NormalizeLoudness, start, end);
}

void Twavefile::NormalizeLoudnessOperation() {
    constexpr std::uint32_t kChunkFrames = 262144;
    const std::uint32_t s = rangeStart, e = rangeEnd, C = channels;
    // Measured first, before anything is written: the range as it is now.
    const std::atomic<bool> never{false};
    const auto before = LoudnessMeter::Measure(*current, C, sampleRate, s, e, never);
    loudnessChange.before = *before;
    const LoudnessGain g = GainToLoudness(*before, loudnessChange.targetLufs, LoudnessCeiling);
    loudnessChange.gainDb = g.gainDb;
    loudnessChange.limited = g.limited;

    BeginTransaction();
    CreateTarget(frames);
    CopyHead(s);
    // Decibels to an amplitude factor: +6 dB gives about 1.995.
    const double gain = std::pow(10.0, g.gainDb / 20.0);
    std::vector<std::int16_t> block(static_cast<std::size_t>(kChunkFrames) * C);
    for (std::uint32_t f = s; f < e; f += kChunkFrames) {
        // The 64-bit product keeps f - s times 100 from overflowing 32 bits on long ranges.
        progress = static_cast<std::int32_t>(std::uint64_t{f - s} * 100 / (e - s));
        const std::uint32_t count = std::min(kChunkFrames, e - f);
        const std::uint32_t first = f * C, last = (f + count) * C - 1;
        current->getblock(block.data(), first, last);
        for (std::uint32_t k = 0; k < count * C; ++k)
            block[k] = static_cast<std::int16_t>(
                std::clamp(std::nearbyint(block[k] * gain), -32768.0, 32767.0));
        target->putblock(block.data(), first, last);
    }
    CopyTail(e, e);
    CommitTransaction(frames, false, nullptr, s / BlockFrames);
}

}  // namespace kestrune
