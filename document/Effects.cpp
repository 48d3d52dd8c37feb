// The effects: fades, normalization, amplification, reversal and inversion. Each rewrites the
// whole document through the edit transaction without changing its length.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/EOperationCancelled.h"
#include "document/EdgeFades.h"
#include "document/TIndexBuilder.h"
#include "document/Twavefile.h"

namespace kestrune {

namespace {

// Frames per read, change and write; a stereo buffer holds 262144 × 2 samples, 1 MiB.
constexpr std::uint32_t kChunkFrames = 262144;

std::int16_t Saturate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

// Percent done after `done` of `total` frames, without overflow.
std::int32_t Percent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 0 : static_cast<std::int32_t>(done * 100 / total);
}

}  // namespace

// --- Requests ---

void Twavefile::FadeIn(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::FadeIn, start, end);
}

void Twavefile::FadeOut(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::FadeOut, start, end);
}

// Passing 0 and frames makes WholeRange hold, so the operation takes its one-pass whole-document
// path; Amplify, Reverse and Invert below do the same.
void Twavefile::Normalize(std::int32_t percent) {
    Normalize(percent, 0, frames);
}

void Twavefile::Amplify(std::uint32_t percent) {
    Amplify(percent, 0, frames);
}

void Twavefile::Reverse() {
    Reverse(0, frames);
}

void Twavefile::Invert() {
    Invert(0, frames);
}

void Twavefile::Normalize(std::int32_t percent, std::uint32_t start, std::uint32_t end) {
    // Checked before the percent is stored, because StartRangeEdit's own busy check comes only
    // after the store, and a running normalization reads normalizePercent.
    if (busy) return;
    normalizePercent = percent;
    StartRangeEdit(TOperation::Normalize, start, end);
}

void Twavefile::Amplify(std::uint32_t percent, std::uint32_t start, std::uint32_t end) {
    if (busy) return;
    amplifyPercent = percent;
    StartRangeEdit(TOperation::Amplify, start, end);
}

void Twavefile::Reverse(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::Reverse, start, end);
}

void Twavefile::Invert(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::Invert, start, end);
}

// Chooses between the whole-document paths, which hand a TIndexBuilder to the commit, and
// RewriteRange or the ranged reversal for a part.
bool Twavefile::WholeRange() const noexcept {
    return rangeStart == 0 && rangeEnd == frames;
}

// Shared by the effects applied to part of the document: frames before rangeStart and from
// rangeEnd on are copied unchanged, the range is read, passed to `change` and written back chunk
// by chunk, and the commit rebuilds the index with the block holding rangeStart as keep.
void Twavefile::RewriteRange(
    const std::function<void(std::int16_t* samples, std::size_t count)>& change) {
    const std::uint32_t s = rangeStart, e = rangeEnd, C = channels;
    BeginTransaction();
    CreateTarget(frames);
    CopyHead(s);
    std::vector<std::int16_t> block(static_cast<std::size_t>(kChunkFrames) * C);
    for (std::uint32_t f = s; f < e; f += kChunkFrames) {
        ThrowIfCancelled();
        progress = Percent(f - s, e - s);
        const std::uint32_t count = std::min(kChunkFrames, e - f);
        // Inclusive sample indices: frame 3 of stereo with a count of 4 reads samples 6 through
        // 13.
        const std::uint32_t first = f * C, last = first + count * C - 1;
        current->getblock(block.data(), first, last);
        change(block.data(), std::size_t{count} * C);
        target->putblock(block.data(), first, last);
    }
    // Frames from e to the end go to the same position, as the length does not change.
    CopyTail(e, e);
    CommitTransaction(frames, false, nullptr, s / BlockFrames);
}

// --- Operations (worker thread) ---

void Twavefile::FadeOperation(bool in) {
    // Each frame's gain comes from FadeGain by its position in the range, the same for every
    // channel; with n = 2 fading in, the first frame becomes 0 and the second is scaled by 0.707.
    const std::uint32_t s = rangeStart, e = rangeEnd, C = channels;
    BeginTransaction();
    CreateTarget(frames);
    CopyHead(s);
    const std::uint32_t n = e - s;
    // An empty range skips the loop, so FadeGain is never called with a zero length.
    if (n >= 1) {
        std::vector<std::int16_t> block(static_cast<std::size_t>(kChunkFrames) * C);
        for (std::uint32_t i0 = 0; i0 < n; i0 += kChunkFrames) {
            ThrowIfCancelled();
            const std::uint32_t count = std::min(kChunkFrames, n - i0);
            const std::uint32_t first = (s + i0) * C;
            current->getblock(block.data(), first, first + count * C - 1);
            for (std::uint32_t k = 0; k < count; ++k) {
                // Indexed by i0 + k, the position in the whole range, so the curve continues
                // across chunk boundaries.
                const double gain = FadeGain(in, i0 + k, n);
                for (std::uint32_t c = 0; c < C; ++c) {
                    std::int16_t& v = block[k * C + c];
                    v = Saturate(v * gain);
                }
            }
            target->putblock(block.data(), first, first + count * C - 1);
        }
    }
    CopyTail(e, e);
    CommitTransaction(frames, false, nullptr, s / BlockFrames);
}

namespace {

// Runs `change` over every sample of `from`, chunk by chunk, writing to `to` at the same place
// and feeding the new samples to `index`.
template <typename Change>
void MapSamples(TLargeFile& from, TLargeFile& to, std::uint32_t frames, std::uint32_t channels,
                std::atomic<std::int32_t>& progress, TIndexBuilder& index,
                const std::atomic<bool>& cancel, Change change) {
    // The new samples reach index.Add in document order, chunk after chunk; cancellation and
    // progress are handled once per chunk, and zero frames leave the loop unrun.
    std::vector<std::int16_t> block(static_cast<std::size_t>(kChunkFrames) * channels);
    for (std::uint32_t f = 0; f < frames; f += kChunkFrames) {
        if (cancel.load(std::memory_order_relaxed)) throw EOperationCancelled();
        progress = Percent(f, frames);
        const std::uint32_t count = std::min(kChunkFrames, frames - f);
        const std::uint32_t first = f * channels;
        const std::uint32_t last = first + count * channels - 1;
        from.getblock(block.data(), first, last);
        for (std::uint32_t k = 0; k < count * channels; ++k) block[k] = change(block[k]);
        to.putblock(block.data(), first, last);
        index.Add(block.data(), count * channels);
    }
}

}  // namespace

namespace {

// The largest positive sample of [start, end) (0 when there is none), read chunk by chunk.
std::int16_t RangePeak(TLargeFile& from, std::uint32_t start, std::uint32_t end,
                       std::uint32_t channels) {
    std::int16_t peak = 0;
    // The comparison is signed, so samples below zero never raise the peak above its starting 0.
    if (start < end)
        from.scan(start * channels, end * channels - 1,
                  [&](const std::int16_t* p, std::uint32_t n) {
                      for (std::uint32_t k = 0; k < n; ++k) peak = std::max(peak, p[k]);
                  });
    return peak;
}

std::int16_t AmplifySample(std::int16_t v, float factor) {
    // Truncates toward zero, then clamps to ±32767: factor 1.5 turns 101 into 151 and −101 into
    // −151, factor 2 turns 30000 into 32767, and −32768 is never produced.
    const double product = std::trunc(static_cast<double>(v) * static_cast<double>(factor));
    return static_cast<std::int16_t>(std::clamp(product, -32767.0, 32767.0));
}

std::int16_t InvertSample(std::int16_t v) {
    // 32768 does not fit in 16 bits, and the conversion wraps it back to −32768.
    return static_cast<std::int16_t>(-static_cast<std::int32_t>(v));  // −32768 stays
}

}  // namespace

void Twavefile::NormalizeOperation() {
    if (!WholeRange()) {
        const std::int16_t rangePeak = RangePeak(*current, rangeStart, rangeEnd, channels);
        // gain = percent ÷ 100 × 32768 ÷ peak: 100 % with a peak of 16384 gives 2, and that peak
        // sample, at 32768, saturates to 32767.
        const double gain = rangePeak > 0 ? (normalizePercent / 100.0 * 32768.0) / rangePeak : 1;
        RewriteRange([rangePeak, gain](std::int16_t* v, std::size_t n) {
            // Without a positive sample there is nothing to scale to.
            if (rangePeak > 0)
                for (std::size_t k = 0; k < n; ++k) v[k] = Saturate(v[k] * gain);
        });
        return;
    }
    BeginTransaction();
    CreateTarget(frames);
    progress = 0;
    TIndexBuilder built(frames, channels);
    // peak is the document's stored peak (Load sets it from the decoder's index), so this path
    // reads the audio once, while the range path above reads its range twice.
    if (peak > 0) {
        const double gain = (normalizePercent / 100.0 * 32768.0) / peak;
        MapSamples(*current, *target, frames, channels, progress, built, cancelRequested,
                   [gain](std::int16_t v) { return Saturate(v * gain); });
    } else {
        // Without a positive sample there is nothing to scale to: the audio stays as it is.
        CopyHead(frames);
    }
    CommitTransaction(frames, true, &built);
}

void Twavefile::AmplifyOperation() {
    const float factor = static_cast<float>(amplifyPercent) / 100.0f;
    if (!WholeRange()) {
        RewriteRange([factor](std::int16_t* v, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) v[k] = AmplifySample(v[k], factor);
        });
        return;
    }
    BeginTransaction();
    CreateTarget(frames);
    TIndexBuilder built(frames, channels);
    MapSamples(*current, *target, frames, channels, progress, built, cancelRequested,
               [factor](std::int16_t v) { return AmplifySample(v, factor); });
    CommitTransaction(frames, true, &built);
}

void Twavefile::InvertOperation() {
    if (!WholeRange()) {
        RewriteRange([](std::int16_t* v, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) v[k] = InvertSample(v[k]);
        });
        return;
    }
    BeginTransaction();
    CreateTarget(frames);
    TIndexBuilder built(frames, channels);
    MapSamples(*current, *target, frames, channels, progress, built, cancelRequested, InvertSample);
    CommitTransaction(frames, true, &built);
}

namespace {

// Writes the `count` frames of `in` into `out` in reverse frame order, channels in place.
template <std::uint32_t C>
void ReverseFrames(const std::int16_t* in, std::int16_t* out, std::uint32_t count) {
    // The vector loop handles whole groups of 8 ÷ C frames and the scalar loop the rest: ten mono
    // frames go 0–7 to outputs 2–9 by register, then 8 and 9 to outputs 1 and 0.
    std::uint32_t k = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: four stereo frames or eight mono ones, reversed in a register.
    constexpr std::uint32_t perVector = 8 / C;
    for (; k + perVector <= count; k += perVector) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k * C));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));  // reverses 32-bit units
        // For stereo each 32-bit unit is one frame, so reversing the units already reverses the
        // frames; for mono each unit holds two samples, and these two shuffles swap each pair to
        // finish reversing all eight.
        if constexpr (C == 1) {
            v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
            v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (count - k - perVector) * C), v);
    }
#endif
    for (; k < count; ++k)
        for (std::uint32_t c = 0; c < C; ++c) out[(count - 1 - k) * C + c] = in[k * C + c];
}

}  // namespace

void Twavefile::ReverseOperation() {
    const std::uint32_t F = frames, C = channels;
    if (!WholeRange()) {
        // Frame s + i of the range takes frame e − 1 − i: each chunk of the output reads its
        // mirror chunk from the old file and reverses it.
        const std::uint32_t s = rangeStart, e = rangeEnd;
        BeginTransaction();
        CreateTarget(F);
        CopyHead(s);
        std::vector<std::int16_t> in(static_cast<std::size_t>(kChunkFrames) * C), out(in.size());
        for (std::uint32_t i0 = 0; i0 < e - s; i0 += kChunkFrames) {
            ThrowIfCancelled();
            progress = Percent(i0, e - s);
            const std::uint32_t count = std::min(kChunkFrames, e - s - i0);
            // The output chunk at i0 mirrors source frames from e − i0 − count on: with a range of
            // 300000 frames, the first chunk reads the last 262144 and the second the first 37856.
            const std::uint32_t src = e - i0 - count;
            current->getblock(in.data(), src * C, (src + count) * C - 1);
            if (C == 1)
                ReverseFrames<1>(in.data(), out.data(), count);
            else
                ReverseFrames<2>(in.data(), out.data(), count);
            target->putblock(out.data(), (s + i0) * C, (s + i0 + count) * C - 1);
        }
        CopyTail(e, e);
        CommitTransaction(F, false, nullptr, s / BlockFrames);
        return;
    }
    BeginTransaction();
    CreateTarget(F);
    // The new document is written front to back while the old one is read from its end, so the
    // target's window only ever moves forward.
    std::vector<std::int16_t> out(static_cast<std::size_t>(kChunkFrames) * C);
    TIndexBuilder built(F, C);
    for (std::uint32_t f = 0; f < F; f += kChunkFrames) {
        ThrowIfCancelled();
        progress = Percent(f, F);
        const std::uint32_t count = std::min(kChunkFrames, F - f);
        const std::uint32_t srcFrame = F - f - count;  // frames F − f − count … F − f − 1
        // Source frame srcFrame + k lands at out frame count − 1 − k.
        current->scan(srcFrame * C, (srcFrame + count) * C - 1,
                      [&, k = std::uint32_t{0}](const std::int16_t* p, std::uint32_t n) mutable {
                          const std::uint32_t frames = n / C;  // windows hold whole frames
                          // k counts the frames already delivered, so each window fills from the
                          // far end of out: windows of 4, 4 and 2 frames in a chunk of 10 land at
                          // frames 6–9, 2–5 and 0–1.
                          std::int16_t* dst = out.data() + (count - k - frames) * C;
                          if (C == 1)
                              ReverseFrames<1>(p, dst, frames);
                          else
                              ReverseFrames<2>(p, dst, frames);
                          k += frames;
                      });
        target->putblock(out.data(), f * C, (f + count) * C - 1);
        built.Add(out.data(), count * C);
    }
    CommitTransaction(F, true, &built);
}

}  // namespace kestrune
