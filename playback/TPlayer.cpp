/*
 * Plays a range of the document's samples through a looping ring of ChunkCount chunks. Open clamps
 * the range, sizes the ring from the format and fills all of it. Play registers one position
 * notification per chunk plus one for the stop, then starts the ring at offset 0. Each
 * notification runs HandleNotify, which adds the play cursor's movement to `position` and refills
 * the chunk at `writeOffset`. Playback then moves from reading the range, to `endReached`
 * (silence), to `finishing`, to a stop. Every stop goes through StopPlayback, which sets
 * PlaybackIdle and reports OnPlayStatus, and every read of the samples goes through AvailableStore
 * with the store lock held shared.
 */
#include "playback/TPlayer.h"

#include <algorithm>
#include <cstring>

#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "platform/PlaybackIdle.h"
#include "playback/CheckResult.h"
#include "playback/TDirectSound.h"
#include "playback/TDirectSoundBuffer.h"

namespace kestrune {

TPlayer::TPlayer(UiQueue& ui, void* window) : ui(ui), window(window) {}

TPlayer::~TPlayer() {
    // The destructor raises no callbacks. A failing Stop is swallowed so that nothing leaves the
    // destructor.
    const bool wasPlaying = playing;
    playing = false;
    if (wasPlaying && ring) {
        try {
            ring->Stop();
        } catch (...) {
        }
    }
    ring.reset();
    device.reset();
    // PlaybackIdle is set only when Play had reset it.
    if (wasPlaying) PlaybackIdle.set();
}

// --- Arithmetic ---

std::uint64_t TPlayer::ChunkSizeOf(const TWaveFormatEx& f) {
    const std::uint64_t align = f.nBlockAlign;
    if (align == 0) return 0;
    // Sixteenth of a second, rounded up to a frame. At 44100 Hz stereo: 4 × 44100 = 176400, >> 4
    // gives 11025, 11025 % 4 = 1, so 3 is added for 11028. For mono: 88200 >> 4 = 5512, already
    // whole frames.
    std::uint64_t chunk = (align * f.nSamplesPerSec) >> 4;
    if (chunk % align != 0) chunk += align - chunk % align;
    return chunk;
}

std::uint32_t TPlayer::ChannelMask(std::uint32_t channels) {
    switch (channels) {
        case 1:
            return 0x4;
        case 2:
            return 0x3;
        case 3:
            return 0xB;
        case 4:
            return 0x33;
        case 5:
            return 0x3B;
        case 6:
            return 0x3F;
        case 8:
            return 0xFF;
        // Channel counts with no mask here, 7 among them, give 0.
        default:
            return 0;
    }
}

TWaveFormatExtensible TPlayer::ExtensibleFormat(const TWaveFormatEx& f) {
    TWaveFormatExtensible x{};
    x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    x.Format.nChannels = f.nChannels;
    x.Format.nSamplesPerSec = f.nSamplesPerSec;
    x.Format.nAvgBytesPerSec = f.nAvgBytesPerSec;
    x.Format.nBlockAlign = f.nBlockAlign;
    x.Format.wBitsPerSample = f.wBitsPerSample;
    x.Format.cbSize = sizeof(TWaveFormatExtensible) - sizeof(TWaveFormatEx);  // 22
    // Always 16, whatever wBitsPerSample says: the player copies int16 samples into the ring.
    x.wValidBitsPerSample = 16;
    x.dwChannelMask = ChannelMask(f.nChannels);
    x.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return x;
}

std::array<std::uint32_t, TPlayer::NotificationCount> TPlayer::NotificationOffsets(
    std::uint32_t chunk) {
    std::array<std::uint32_t, NotificationCount> offsets{};
    for (std::uint32_t i = 0; i + 1 < ChunkCount; ++i) offsets[i] = chunk * (i + 1);
    // The last notification sits on the ring's final byte rather than at chunk × 16, which would
    // equal the buffer size. For a chunk of 11028 that is 176447.
    offsets[ChunkCount - 1] = chunk * ChunkCount - 1;
    offsets[ChunkCount] = DSBPN_OFFSETSTOP;
    return offsets;
}

// --- Operations ---

void TPlayer::Initialize() {
    // Any earlier buffer and device are dropped before a new device is made.
    ring.reset();
    device.reset();
    bufferOpen = false;
    playing = false;
    try {
        device = std::make_unique<TDirectSound>(ui);
        device->SetCooperativeLevel(window, DSSCL_NORMAL);
    } catch (...) {
        device.reset();
        if (OnPlayStatus) OnPlayStatus(false);
        // Not playing is reported before the error goes on to the caller.
        throw;
    }
    if (OnPlayStatus) OnPlayStatus(false);
}

void TPlayer::Open(Twavefile& doc, std::uint32_t first, const TWaveFormatEx& f,
                   std::int32_t bytes) {
    Close();
    // Without a device, Close has already left no buffer open, so Play only reports false.
    if (!device) return;  // no sound device: nothing can be opened
    document = &doc;
    // The looping mode is fixed here for the whole life of this range.
    looping = loopNext;
    start = first;
    format = f;
    readOffset = 0;

    // Whole frames only, and never past the end of the store.
    std::uint64_t len = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    store = nullptr;
    {
        std::shared_lock lock(doc.StoreLock());
        if (doc.Ready() && doc.Current() != nullptr) {
            store = doc.Current();
            storeGeneration = doc.StoreGeneration();
            const std::uint64_t samples = doc.Current()->sampleCount();
            // Each sample is 2 bytes, and a start past the store's end gives 0. With 1000 samples,
            // `first` 990 and 100 bytes asked, the length becomes min(100, 20) = 20.
            len = std::min<std::uint64_t>(len, samples > first ? (samples - first) * 2 : 0);
        }
    }
    // Rounded down to whole frames: 22 bytes of stereo (align 4) become 20.
    if (f.nBlockAlign != 0) len -= len % f.nBlockAlign;
    length = static_cast<std::int32_t>(len);

    const std::uint64_t chunk = ChunkSizeOf(f);
    // Raises through CheckResult before any buffer is made, so `bufferOpen` stays false from
    // Close.
    if (chunk == 0 || chunk * ChunkCount > DSBSIZE_MAX) CheckResult(DSERR_INVALIDPARAM);
    chunkSize = static_cast<std::uint32_t>(chunk);
    bufferSize = chunkSize * ChunkCount;

    extensible = ExtensibleFormat(f);
    TDSBufferDesc desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY |
                   DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = bufferSize;
    // Points at the member `extensible`, so the record lives as long as the player.
    desc.lpwfxFormat = &extensible.Format;
    ring = std::make_unique<TDirectSoundBuffer>(*device, desc);
    bufferOpen = true;

    endReached = false;
    writeOffset = 0;
    // Filling the whole ring brings `writeOffset` back round to 0, so the first refill is chunk 0,
    // the first chunk the cursor leaves.
    FillBuffer();
    finishing = false;
}

void TPlayer::Play() {
    // A restart: StopPlayback rewinds and reports false before true is reported below.
    if (playing) StopPlayback(false);
    if (!bufferOpen) {
        playing = false;
        if (OnPlayStatus) OnPlayStatus(false);
        return;
    }
    // The last whole-ring fill could not read the store. Refilling now picks the samples up if the
    // store is available again.
    if (fillFailed) Rewind();
    // Reset before starting and set again if any step throws, so document operations are not left
    // waiting.
    PlaybackIdle.reset();
    try {
        SetupNotifications();
        // Offset 0 matches `position` and `lastCursor`, which FillBuffer zeroed.
        ring->SetPosition(0);
        finishing = false;
        ring->Play(DSBPLAY_LOOPING);
    } catch (...) {
        PlaybackIdle.set();
        throw;
    }
    playing = true;
    if (OnPlayStatus) OnPlayStatus(true);
}

void TPlayer::Stop() {
    StopPlayback(false);
}

void TPlayer::Close() {
    StopPlayback(true);
}

void TPlayer::Shutdown() {
    StopPlayback(true);
    device.reset();
}

void TPlayer::StopPlayback(bool release) {
    try {
        if (playing) {
            playing = false;
            // `playing` is cleared before the ring stops, so a notification already queued is
            // dropped by HandleNotify's first check.
            ring->Stop();
        }
        if (release) {
            ring.reset();
            bufferOpen = false;
            document = nullptr;
            store = nullptr;
        } else if (bufferOpen) {
            // Stop rewinds and refills the ring so that the next Play starts at the range's start.
            Rewind();
        }
    } catch (...) {
        PlaybackIdle.set();
        throw;
    }
    PlaybackIdle.set();
    // `playing` is false on every path that reaches this line, and the callback comes last so that
    // it may call any operation.
    if (OnPlayStatus) OnPlayStatus(playing);
}

void TPlayer::Rewind() {
    readOffset = 0;
    endReached = false;
    writeOffset = 0;
    FillBuffer();
    finishing = false;
}

// --- Filling ---

TLargeFile* TPlayer::AvailableStore(std::shared_lock<std::shared_mutex>& lock) {
    if (document == nullptr || store == nullptr) return nullptr;
    // Taking the lock before the checks keeps the store from being released or replaced while the
    // caller reads it.
    lock = std::shared_lock(document->StoreLock());
    // The generation as well as the address: a store made after the old one was released may
    // take its place in memory.
    if (!document->Ready() || document->Current() == nullptr || document->Current() != store ||
        document->StoreGeneration() != storeGeneration) {
        lock.unlock();
        return nullptr;
    }
    return document->Current();
}

void TPlayer::Silence(std::uint8_t* p, std::uint32_t n) const {
    // 0x80 is the silence of unsigned 8-bit data; every other width is silent at 0.
    std::memset(p, format.wBitsPerSample == 8 ? 0x80 : 0, n);
}

std::uint32_t TPlayer::CopyOnce(TLargeFile* source, std::uint8_t* p, std::uint32_t n) {
    std::uint32_t count = 0;
    if (source != nullptr && length > 0) {
        const auto len = static_cast<std::uint32_t>(length);
        // The bytes left in the range, capped at `n`. With length 20, readOffset 16 and n 100,
        // that is 4; a read offset at or past the length gives 0.
        count = std::min(len - std::min(readOffset, len), n);
    }
    if (count > 0) {
        // Samples first … first + wanted − 1; a store shorter than the range reads as silence.
        const std::uint64_t first = std::uint64_t{start} + readOffset / 2;
        const std::uint64_t wanted = count / 2;
        const std::uint64_t held = source->sampleCount();
        const std::uint64_t have = first < held ? std::min(wanted, held - first) : 0;
        if (have > 0)
            source->getblock(reinterpret_cast<std::int16_t*>(p), static_cast<std::uint32_t>(first),
                             static_cast<std::uint32_t>(first + have - 1));
        Silence(p + 2 * have, count - static_cast<std::uint32_t>(2 * have));
        readOffset += count;
    }
    return count;
}

std::uint32_t TPlayer::CopyRange(TLargeFile* source, std::uint8_t* p, std::uint32_t n) {
    std::uint32_t count = 0;
    for (;;) {
        // A looping range starts again where it ended (whole frames: the length is).
        if (looping && readOffset >= static_cast<std::uint32_t>(std::max(length, 0)))
            readOffset = 0;
        const std::uint32_t copied = CopyOnce(source, p + count, n - count);
        count += copied;
        // Also ends when nothing was copied (no source or an empty range), which keeps a looping
        // copy from spinning.
        if (!looping || copied == 0 || count == n) break;
    }
    // Bytes after the range's end become silence.
    Silence(p + count, n - count);
    return count;
}

std::uint32_t TPlayer::FillRegions(TLargeFile* source, const TLockRegions& r) {
    std::uint32_t count = CopyRange(source, r.ptr1, r.bytes1);
    // When the locked span wraps past the ring's end, the second region covers the start.
    if (r.ptr2 != nullptr) count += CopyRange(source, r.ptr2, r.bytes2);
    return count;
}

std::uint32_t TPlayer::RefillChunk(TLargeFile* source) {
    const TLockRegions r = ring->Lock(writeOffset, chunkSize, 0);
    const std::uint32_t count = FillRegions(source, r);
    ring->Unlock(r);
    // From the last chunk (15 × chunk), adding one chunk wraps to 0.
    writeOffset = (writeOffset + chunkSize) % bufferSize;
    return count;
}

void TPlayer::FillBuffer() {
    const TLockRegions r = ring->Lock(0, bufferSize, 0);
    std::uint32_t count = 0;
    {
        std::shared_lock<std::shared_mutex> lock;
        TLargeFile* source = AvailableStore(lock);
        fillFailed = source == nullptr;
        count = FillRegions(source, r);
    }
    // The end counts as reached here only when less than a chunk of the range came in. A range of
    // 20000 bytes with 11028-byte chunks fills short of the ring but not of a chunk, so the first
    // refill, which copies 0 bytes, sets the flag instead.
    if (count < r.bytes1 + r.bytes2 && count < chunkSize) endReached = true;
    ring->Unlock(r);
    writeOffset += r.bytes1 + r.bytes2;
    if (writeOffset >= bufferSize) writeOffset -= bufferSize;
    // Position and cursor restart with the ring, which Play sets to offset 0.
    position = 0;
    lastCursor = 0;
}

void TPlayer::SetupNotifications() {
    const auto offsets = NotificationOffsets(chunkSize);
    // The notification only calls back into the player; HandleNotify sorts stale calls out.
    ring->OnNotify = [this](TDirectSoundBuffer& buffer, std::int32_t index) {
        HandleNotify(buffer, index);
    };
    ring->SetNotifications(offsets);
}

std::int32_t TPlayer::Reported() const noexcept {
    // While looping, the position wraps within the range: length 1000 and position 2500 report
    // 500.
    if (looping && length > 0)
        return static_cast<std::int32_t>(position % static_cast<std::uint64_t>(length));
    // Once the end has been reported, the full length is reported from then on.
    if (finishing) return length;
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(position, static_cast<std::uint64_t>(std::max(length, 0))));
}

void TPlayer::HandleNotify(TDirectSoundBuffer& buffer, std::int32_t index) {
    // A notification handed over before a stop, or from a buffer that is gone.
    if (!playing || &buffer != ring.get()) return;
    bool stop = false;
    bool report = true;
    {
        std::shared_lock<std::shared_mutex> lock;
        TLargeFile* source = AvailableStore(lock);
        if (source == nullptr) {
            // Closed, replaced, or an edit has begun on it.
            stop = true;
        } else {
            const std::uint32_t cursor = ring->GetPlayCursor();
            // The cursor's movement, allowing for the ring wrapping. With a 176448-byte ring, last
            // cursor 170000 and cursor 5000, the step is 176448 − 170000 + 5000 = 11448.
            position +=
                cursor >= lastCursor ? cursor - lastCursor : bufferSize - lastCursor + cursor;
            lastCursor = cursor;
            const auto len = static_cast<std::uint64_t>(std::max(length, 0));
            if (index == StopNotification) {
                // The ring buffer has stopped under the player.
                finishing = true;
                stop = true;
            } else if (finishing) {
                // The end has been reported; stop once the cursor has really passed it, so that
                // a late notification never cuts the range's last bytes.
                if (position >= len) {
                    stop = true;
                } else {
                    // Not past the end yet: the chunk is silenced again and nothing is reported,
                    // since Reported already gives the full length.
                    RefillChunk(nullptr);
                    report = false;
                }
            } else if (endReached) {
                // Silence over the chunk just played, moving on each time, so that whatever the
                // cursor reaches after the range's end is silence.
                RefillChunk(nullptr);
                // Finishing starts once the cursor is within a chunk of the end. With len 50000
                // and chunk 11028, that is from position 38972; a later notification stops
                // playback once position reaches 50000.
                if ((chunkSize < len && position >= len - chunkSize) || position >= len)
                    finishing = true;
            } else if (RefillChunk(source) < chunkSize) {
                endReached = true;
            }
        }
    }
    if (stop) {
        // The store lock was released when the block above closed; the rewind in StopPlayback
        // takes it again through FillBuffer.
        StopPlayback(false);
        return;
    }
    // Raised last so that the callback may call any operation of the player.
    if (report && OnPlayProcess) OnPlayProcess(Reported());
}

}  // namespace kestrune
