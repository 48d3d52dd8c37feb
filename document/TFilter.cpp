/*
 * Builds the peak index from decoded samples. Add copies interleaved samples into a one-block
 * buffer of channels × 512. Flush folds that buffer into one {Max, Min} pair per channel and
 * raises the peak. Adopt replaces all of this with an index built elsewhere. Finish closes the
 * last block and hands over a copy.
 */
#include "document/TFilter.h"

#include "document/BlockExtremes.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kestrune {

TFilter::TFilter(int channels) : channels(channels) {
    // The limit matches the fixed per-channel arrays in Flush.
    if (channels < 1 || channels > MaxIndexChannels)
        throw std::invalid_argument("a peak index has 1 to 8 channels");
    buffer.resize(static_cast<std::size_t>(channels) * BlockFrames);
}

void TFilter::Add(const std::int16_t* samples, std::uint32_t length) {
    // length is in bytes: 2048 bytes of stereo are 1024 samples, one full block.
    const std::uint32_t count = length / 2;
    const auto full = static_cast<std::int32_t>(buffer.size());
    for (std::uint32_t i = 0; i < count;) {
        // A full buffer is flushed only when more input arrives, so the last block waits for
        // Finish.
        if (bufferedCount == full) {
            Flush();
            bufferedCount = 0;
        }
        // Take as much of the input as the block has room for in one go.
        const std::uint32_t n =
            std::min<std::uint32_t>(count - i, static_cast<std::uint32_t>(full - bufferedCount));
        std::copy_n(samples + i, n, buffer.begin() + bufferedCount);
        bufferedCount += static_cast<std::int32_t>(n);
        i += n;
    }
}

void TFilter::Flush() {
    index.resize(index.size() + static_cast<std::size_t>(channels));
    // Integer division drops a partial last frame.
    const std::int32_t frames = std::min<std::int32_t>(bufferedCount / channels, BlockFrames);
    std::int16_t max[MaxIndexChannels];
    std::int16_t min[MaxIndexChannels];
    std::fill_n(max, channels, std::int16_t{-32768});
    std::fill_n(min, channels, std::int16_t{32767});
    FoldExtremes(buffer.data(), static_cast<std::uint32_t>(frames * channels),
                 static_cast<std::uint32_t>(channels), max, min);
    for (std::int32_t c = 0; c < channels; ++c) {
        index[static_cast<std::size_t>(entryCount + c)] = {max[c], min[c]};
        // peak starts at 0, so negative maxima never lower it.
        peak = std::max<std::int32_t>(peak, max[c]);
    }
    entryCount += channels;
}

void TFilter::Adopt(Tindexdata groups) {
    index = std::move(groups);
    entryCount = static_cast<std::int32_t>(index.size());
    bufferedCount = 0;
    peak = 0;
    for (const Tindextype& e : index) peak = std::max<std::int32_t>(peak, e.Max);
    // An empty adoption leaves adopted false, so Finish still summarises the buffer.
    adopted = !index.empty();
}

void TFilter::Finish(Tindexdata& out) {
    if (!adopted) Flush();
    out = index;
    // Hands over a copy plus one trailing group of (0, 0) pairs.
    out.resize(out.size() + static_cast<std::size_t>(channels), Tindextype{0, 0});
}

}  // namespace kestrune
