#include "view/TWaveSource.h"

#include <algorithm>
#include <cstring>
#include <shared_mutex>

#include "document/BlockExtremes.h"
#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "view/ViewGeometry.h"

namespace kestrune {

namespace {

// The store lock for one read pass, shared with the other readers. Only the replacement of the
// store or of the index holds it exclusively, and briefly, so waiting for it is short.
std::shared_lock<std::shared_mutex> ReadLock(Twavefile& doc) {
    return std::shared_lock(doc.StoreLock());
}

}  // namespace

bool TWaveSource::Available() const {
    Twavefile* doc = document_;
    return doc != nullptr && doc->Ready() && !doc->Busy() && doc->Current() != nullptr &&
           doc->Channels() > 0;
}

std::uint32_t TWaveSource::Frames() const {
    return Available() ? document_->Frames() : 0;
}

std::uint16_t TWaveSource::Channels() const {
    return Available() ? document_->Channels() : 0;
}

std::uint32_t TWaveSource::SampleRate() const {
    return document_ != nullptr ? document_->SampleRate() : 0;
}

void TWaveSource::PeakColumns(std::uint32_t b0, std::uint32_t blocks, int channels,
                              TColumnExtremes* out) const {
    if (!Available()) {
        std::fill_n(out, channels, TColumnExtremes{0, 0});
        return;
    }
    Twavefile& doc = *document_;
    const auto lock = ReadLock(doc);
    for (int c = 0; c < channels; ++c) out[c] = PeakColumn(doc.Index(), b0, blocks, channels, c);
}

bool TWaveSource::RawExtremes(std::uint32_t first, std::uint32_t count, std::int16_t* hi,
                              std::int16_t* lo) const {
    if (!Available()) return false;
    Twavefile& doc = *document_;
    const std::uint32_t channels = doc.Channels();
    const auto lock = ReadLock(doc);
    TLargeFile& store = *doc.Current();
    // Frames beyond the length or beyond the store's samples do not exist.
    const std::uint32_t frames = std::min(doc.Frames(), store.sampleCount() / channels);
    if (first >= frames || count == 0) return false;
    const std::uint32_t end = first + std::min(count, frames - first);
    const std::uint32_t firstSample = first * channels;
    const std::uint32_t lastSample = end * channels - 1;
    std::uint32_t at = firstSample;
    store.scan(firstSample, lastSample, [&](const std::int16_t* s, std::uint32_t n) {
        // A run may begin inside a frame: fold samples one by one up to the next frame start.
        std::uint32_t c = (at - firstSample) % channels;
        std::uint32_t i = 0;
        for (; c != 0 && i < n; ++i, c = (c + 1) % channels) {
            hi[c] = std::max(hi[c], s[i]);
            lo[c] = std::min(lo[c], s[i]);
        }
        FoldExtremes(s + i, n - i, channels, hi, lo);
        at += n;
    });
    return true;
}

std::uint32_t TWaveSource::ReadFrames(std::uint32_t first, std::uint32_t count,
                                      std::int16_t* out) const {
    if (!Available()) return 0;
    Twavefile& doc = *document_;
    const std::uint32_t channels = doc.Channels();
    const auto lock = ReadLock(doc);
    TLargeFile& store = *doc.Current();
    const std::uint32_t frames = std::min(doc.Frames(), store.sampleCount() / channels);
    if (first >= frames || count == 0) return 0;
    const std::uint32_t n = std::min(count, frames - first);
    store.getblock(out, first * channels, (first + n) * channels - 1);
    return n;
}

}  // namespace kestrune
