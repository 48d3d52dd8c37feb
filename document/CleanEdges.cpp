/*
 * Implements the edge-cleaning reads: each function reads sample frames from a TLargeFile through
 * readblock and only returns frame positions. SnapToZeroCrossing reads one block around an edge
 * and picks the nearest upward crossing of the channel sum, and SnapSelection applies it to both
 * edges. TrimSilence measures the silent runs from each end with SilentRun, which reads in
 * 4096-frame blocks and can be stopped between blocks.
 */
#include "document/CleanEdges.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/TLargeFile.h"

namespace kestrune {

namespace {

constexpr std::uint32_t kBlockFrames = 4096;

std::uint32_t Reach(std::uint32_t rate) {
    // The 64-bit product cannot overflow; at 44100 Hz, 44100 × 10 / 1000 = 441 frames.
    return static_cast<std::uint32_t>(std::uint64_t{rate} * EdgeReachMs / 1000);
}

bool Silent(const std::int16_t* frame, std::uint32_t channels) {
    for (std::uint32_t c = 0; c < channels; ++c)
        if (std::abs(int{frame[c]}) > SilenceLevel) return false;
    return true;
}

// Frames of silence from `start` on in [start, end) (forward) or back from `end` (backward);
// `end - start` when it is all silence, or once `stop` (when given) turns true.
std::uint32_t SilentRun(const TLargeFile& store, std::uint32_t channels, std::uint32_t start,
                        std::uint32_t end, bool forward, const std::atomic<bool>* stop) {
    std::vector<std::int16_t> block(std::size_t{kBlockFrames} * channels);
    std::uint32_t run = 0;
    while (run < end - start) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return end - start;
        const std::uint32_t n = std::min(kBlockFrames, end - start - run);
        // Going backward, each block ends where the previous one began: with end 10000, run 4096
        // and n 4096, first is 1808.
        const std::uint32_t first = forward ? start + run : end - run - n;
        // readblock takes sample indices with an inclusive last one, hence (first + n) × channels
        // − 1.
        store.readblock(block.data(), first * channels, (first + n) * channels - 1);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = forward ? k : n - 1 - k;
            // At the first sounding frame, run + k is the number of silent frames scanned before
            // it in the chosen direction.
            if (!Silent(block.data() + std::size_t{i} * channels, channels)) return run + k;
        }
        run += n;
    }
    return run;
}

}  // namespace

std::uint32_t SnapToZeroCrossing(const TLargeFile& store, std::uint32_t channels,
                                 std::uint32_t rate, std::uint32_t frames, std::uint32_t frame) {
    const std::uint32_t reach = Reach(rate);
    if (frames < 2 || frame > frames) return frame;
    // lo is at least 1 because a crossing needs the frame before it, and the subtraction is
    // guarded so that a frame below reach does not wrap.
    const std::uint32_t lo = std::max<std::uint32_t>(1, frame > reach ? frame - reach : 0);
    const std::uint32_t hi = std::min(frames - 1, frame + reach);
    if (lo > hi) return frame;
    // Frames lo − 1 … hi.
    const std::uint32_t n = hi - lo + 2;
    std::vector<std::int16_t> block(std::size_t{n} * channels);
    store.readblock(block.data(), (lo - 1) * channels, (hi + 1) * channels - 1);
    auto sum = [&](std::uint32_t f) {
        int s = 0;
        for (std::uint32_t c = 0; c < channels; ++c)
            s += block[std::size_t{f - lo + 1} * channels + c];
        return s;
    };
    std::uint32_t best = frame;
    // Starting beyond reach lets any crossing in range win; the strict < keeps the earlier of two
    // equally distant crossings, since f rises.
    std::uint32_t bestDistance = reach + 1;
    for (std::uint32_t f = lo; f <= hi; ++f) {
        if (!(sum(f - 1) < 0 && sum(f) >= 0)) continue;
        const std::uint32_t d = f > frame ? f - frame : frame - f;
        if (d < bestDistance) {
            best = f;
            bestDistance = d;
        }
    }
    return best;
}

std::pair<std::uint32_t, std::uint32_t> SnapSelection(const TLargeFile& store,
                                                      std::uint32_t channels, std::uint32_t rate,
                                                      std::uint32_t frames, std::uint32_t start,
                                                      std::uint32_t end) {
    const std::uint32_t s = SnapToZeroCrossing(store, channels, rate, frames, start);
    const std::uint32_t e = SnapToZeroCrossing(store, channels, rate, frames, end);
    // When snapping makes the edges meet or cross, the unsnapped range is kept.
    if (s >= e) return {start, end};
    return {s, e};
}

std::pair<std::uint32_t, std::uint32_t> TrimSilence(const TLargeFile& store, std::uint32_t channels,
                                                    std::uint32_t rate, std::uint32_t start,
                                                    std::uint32_t end,
                                                    const std::atomic<bool>* stop) {
    if (start >= end) return {start, end};
    // At 44100 Hz a run must be at least 441 silent frames to be trimmed.
    const std::uint32_t least = std::max<std::uint32_t>(Reach(rate), 1);
    const std::uint32_t lead = SilentRun(store, channels, start, end, true, stop);
    // An all-silent range, or a stop during the forward scan, returns the range unchanged and
    // skips the backward scan.
    if (lead == end - start) return {start, end};
    const std::uint32_t trail = SilentRun(store, channels, start, end, false, stop);
    // Each edge moves only when its own run is long enough: a 300-frame lead at 44100 Hz leaves
    // start where it was.
    return {lead >= least ? start + lead : start, trail >= least ? end - trail : end};
}

}  // namespace kestrune
