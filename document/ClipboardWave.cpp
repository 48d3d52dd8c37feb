/*
 * Builds and parses the clipboard's in-memory WAV blocks. The writing side sizes a block, copies
 * the document's 44-byte header into it and patches the two RIFF sizes, leaving the samples to the
 * caller. ReadClipboardWave walks the chunks with bounds checks and describes the block in a
 * TClipboardWave without reading samples. ConvertClipboardFrames then turns any span of those
 * frames into the document's 16-bit layout through GetSample and Mean. Samples are read in place
 * through a pointer into the block, so the block must outlive the TClipboardWave.
 */
#include "document/ClipboardWave.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace kestrune {

// ClipboardWaveSamples hands out the block's bytes as int16_t, and S16 data is copied with memcpy,
// so both depend on native little-endian order.
static_assert(std::endian::native == std::endian::little, "the wave samples are little-endian");

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The rates a paste converts. A paste converts in memory, so a rate far below the document's
// would make a small block a huge one; the loader, which converts in steps, takes any rate.
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 768000;
// The PCM sub-format GUID 00000001-0000-0010-8000-00aa00389b71 as a format chunk stores it
// (its first three fields little-endian).
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The IEEE float sub-format GUID 00000003-0000-0010-8000-00aa00389b71.
constexpr std::array<std::uint8_t, 16> kFloatSubFormat = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kPcmFormatSize = 16;
constexpr std::size_t kExtensibleFormatSize = 40;
constexpr std::size_t kSubFormatOffset = 24;

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
using Encoding = ClipboardSampleEncoding;

std::int16_t Saturate16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// One sample at `p` as 16 bits: 8-bit moved up, 24- and 32-bit rounded to the nearest 16-bit
// value (saturating), float clamped to ±1 (a NaN to −1) and scaled by 32767 as the loader does.
std::int16_t GetSample(const std::uint8_t* p, Encoding e) {
    switch (e) {
        case Encoding::U8:
            // Unsigned 8-bit is centred on 128: a byte of 0 becomes −32768, 128 becomes 0 and 255
            // becomes 32512.
            return static_cast<std::int16_t>((p[0] - 128) * 256);
        case Encoding::S16:
            return static_cast<std::int16_t>(Get16(p));
        case Encoding::S24: {
            // The 24-bit value times 256, whose sign bit is the 32-bit one.
            const std::int32_t v = static_cast<std::int32_t>(
                (std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 24));
            // Adding 32768 before the flooring shift rounds halves up: the 24-bit value 128 gives
            // 32768 + 32768 = 65536, and >> 16 gives 1. Saturation is needed because 0x7FFFFF
            // rounds up to 32768.
            return Saturate16((std::int64_t{v} + 32768) >> 16);
        }
        case Encoding::S32:
            return Saturate16((std::int64_t{static_cast<std::int32_t>(Get32(p))} + 32768) >> 16);
        case Encoding::F32: {
            float f;
            std::memcpy(&f, p, 4);
            // Clamping before scaling keeps the product within ±32767; nearbyint rounds in the
            // current rounding mode, by default to the nearest, ties to even.
            const float x = f >= 1.0f ? 1.0f : (f >= -1.0f ? f : -1.0f);
            return static_cast<std::int16_t>(std::nearbyint(static_cast<double>(x) * 32767.0));
        }
    }
    return 0;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
bool IsId(const std::uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

// (a + b) ÷ 2 rounded half to even; always within the 16-bit range.
std::int16_t Mean(std::int16_t a, std::int16_t b) {
    const std::int32_t sum = std::int32_t{a} + b;
    std::int32_t half = sum >> 1;  // floor
    // floor, then a .5 result whose floor is odd moves up to the even neighbour: a sum of 3 gives
    // 1 → 2, and −3 gives −2, which stays.
    if ((sum & 1) != 0 && (half & 1) != 0) ++half;
    return static_cast<std::int16_t>(half);
}

struct Chunk {
    const std::uint8_t* body = nullptr;
    std::uint32_t size = 0;
};

}  // namespace

std::size_t ClipboardWaveSize(std::uint16_t channels, std::uint32_t frames) {
    // The sum is taken in 64 bits so frames × channels × 2 cannot overflow before it is compared
    // with the 32-bit limit of the RIFF size fields.
    const std::uint64_t size = ClipboardWaveHeaderSize + std::uint64_t{frames} * channels * 2;
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("Could not allocate memory for clipboard.");
    return static_cast<std::size_t>(size);
}

void PutClipboardWaveHeader(std::span<std::uint8_t> block, const std::uint8_t* documentHeader,
                            std::uint16_t channels, std::uint32_t frames) {
    const std::size_t size = ClipboardWaveSize(channels, frames);
    // A block of any other size would disagree with the sizes written into its header.
    if (block.size() != size) throw std::invalid_argument("the clipboard block has the wrong size");
    const auto dataBytes = static_cast<std::uint32_t>(size - ClipboardWaveHeaderSize);
    std::memcpy(block.data(), documentHeader, ClipboardWaveHeaderSize);
    // In the 44-byte header the RIFF size sits at offset 4 and the data size at 40; 36 is 44 minus
    // the 8-byte RIFF chunk header. Stereo with 100 frames gives 400 and 436.
    Put32(&block[4], dataBytes + 36);
    Put32(&block[40], dataBytes);
}

std::vector<std::uint8_t> BuildClipboardWave(const std::uint8_t* documentHeader,
                                             std::uint16_t channels, std::uint32_t frames) {
    std::vector<std::uint8_t> block;
    try {
        // resize zero-fills, so the samples are silence until the caller writes them.
        block.resize(ClipboardWaveSize(channels, frames));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Could not allocate memory for clipboard.");
    }
    PutClipboardWaveHeader(block, documentHeader, channels, frames);
    return block;
}

std::int16_t* ClipboardWaveSamples(std::span<std::uint8_t> block) {
    // 44 is even, so an aligned storage gives aligned samples.
    return reinterpret_cast<std::int16_t*>(block.data() + ClipboardWaveHeaderSize);
}

std::optional<TClipboardWave> ReadClipboardWave(std::span<const std::uint8_t> block) {
    const std::uint8_t* const base = block.data();
    const std::uint64_t size = block.size();
    if (size < 12 || !IsId(base, "RIFF") || !IsId(base + 8, "WAVE")) return std::nullopt;

    std::optional<Chunk> format;
    std::optional<Chunk> data;
    // The walk stops once both chunks are found, or when no whole chunk header fits; trailing
    // bytes shorter than a header are ignored.
    for (std::uint64_t at = 12; at + kChunkHeaderSize <= size && !(format && data);) {
        const std::uint32_t bodySize = Get32(base + at + 4);
        const std::uint64_t body = at + kChunkHeaderSize;
        // Comparing against size − body instead of adding cannot overflow, and the loop condition
        // ensures that body ≤ size.
        if (bodySize > size - body) return std::nullopt;
        const Chunk chunk{base + body, bodySize};
        if (!format && IsId(base + at, "fmt ")) format = chunk;
        if (!data && IsId(base + at, "data")) data = chunk;
        // Odd bodies are followed by a pad byte; at is 64-bit, so a body size near 4 GiB cannot
        // wrap it.
        at = body + bodySize + (bodySize & 1u);
    }
    // The first 16 bytes hold the tag, channels, rate, byte rate, block align and bits; the byte
    // rate is not used.
    if (!format || !data || format->size < kPcmFormatSize) return std::nullopt;

    const std::uint8_t* const fmt = format->body;
    const std::uint16_t tag = Get16(fmt);
    const std::uint16_t channels = Get16(fmt + 2);
    const std::uint32_t rate = Get32(fmt + 4);
    const std::uint16_t blockAlign = Get16(fmt + 12);
    const std::uint16_t bits = Get16(fmt + 14);
    bool isFloat = tag == kFormatFloat;
    if (tag == kFormatExtensible) {
        // An extensible format needs 40 bytes to reach the 16-byte sub-format at offset 24.
        if (format->size < kExtensibleFormatSize) return std::nullopt;
        const std::uint8_t* sub = fmt + kSubFormatOffset;
        if (std::memcmp(sub, kFloatSubFormat.data(), kFloatSubFormat.size()) == 0)
            isFloat = true;
        else if (std::memcmp(sub, kPcmSubFormat.data(), kPcmSubFormat.size()) != 0)
            return std::nullopt;
    } else if (tag != kFormatPcm && tag != kFormatFloat) {
        return std::nullopt;
    }
    Encoding encoding;
    if (isFloat && bits == 32)
        encoding = Encoding::F32;
    else if (isFloat)
        return std::nullopt;
    else if (bits == 8)
        encoding = Encoding::U8;
    else if (bits == 16)
        encoding = Encoding::S16;
    else if (bits == 24)
        encoding = Encoding::S24;
    else if (bits == 32)
        encoding = Encoding::S32;
    else
        return std::nullopt;
    const std::uint32_t width = bits / 8u;
    // This also makes blockAlign non-zero for the divisions below; for example, 24-bit stereo must
    // state 6.
    if (channels == 0 || blockAlign != std::uint32_t{channels} * width) return std::nullopt;
    if (rate < kMinRate || rate > kMaxRate) return std::nullopt;

    TClipboardWave wave;
    wave.encoding = encoding;
    wave.channels = channels;
    wave.blockAlign = blockAlign;
    wave.rate = rate;
    // A trailing partial frame is dropped: 1001 bytes at a block align of 4 give 250 frames.
    wave.frames = data->size / blockAlign;
    wave.data = data->body;
    return wave;
}

void ConvertClipboardFrames(const TClipboardWave& wave, std::uint32_t first, std::uint32_t count,
                            std::uint16_t documentChannels, std::int16_t* out) {
    if (documentChannels != 1 && documentChannels != 2)
        throw std::invalid_argument("a document has one or two channels");
    // Written as count > frames − first so that first + count cannot overflow.
    if (first > wave.frames || count > wave.frames - first)
        throw std::invalid_argument("the frames lie outside the clipboard's audio");
    if (count == 0) return;

    const Encoding encoding = wave.encoding;
    const std::uint16_t channels = wave.channels;
    // Recovers the bytes per sample, which ReadClipboardWave guarantees by requiring blockAlign =
    // channels × width.
    const std::uint32_t width = wave.blockAlign / channels;
    const std::uint8_t* in = wave.data + std::size_t{first} * wave.blockAlign;
    if (channels == documentChannels && encoding == Encoding::S16) {
        // When the layout matches and the samples are already 16-bit, the bytes are copied as they
        // are.
        std::memcpy(out, in, std::size_t{count} * wave.blockAlign);
    } else if (channels == documentChannels) {
        const std::size_t n = std::size_t{count} * channels;
        for (std::size_t i = 0; i < n; ++i, in += width) *out++ = GetSample(in, encoding);
    } else if (documentChannels == 2) {
        // A mono block feeds its one sample to both sides; a wider block gives its first two
        // channels, and the blockAlign step skips the rest of each frame.
        for (std::uint32_t f = 0; f < count; ++f, in += wave.blockAlign) {
            const std::int16_t left = GetSample(in, encoding);
            *out++ = left;
            *out++ = channels == 1 ? left : GetSample(in + width, encoding);
        }
    } else {
        // Reached only for a mono document whose block has a different, and so larger, channel
        // count, so a second channel exists.
        for (std::uint32_t f = 0; f < count; ++f, in += wave.blockAlign)
            *out++ = Mean(GetSample(in, encoding), GetSample(in + width, encoding));
    }
}

}  // namespace kestrune
