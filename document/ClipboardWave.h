#pragma once

// The wave block exchanged with the clipboard: an in-memory RIFF "WAVE" file image of signed
// 16-bit little-endian PCM samples. Pure functions without document state; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune {

// Bytes before the samples in a block made by BuildClipboardWave.
inline constexpr std::size_t ClipboardWaveHeaderSize = 44;

// The size of a block for `frames` frames of `channels` channels: 44 + frames × channels × 2
// bytes. Raises std::runtime_error("Could not allocate memory for clipboard.") when it does not
// fit in 32 bits (the RIFF sizes).
std::size_t ClipboardWaveSize(std::uint16_t channels, std::uint32_t frames);

// Writes the header of a block of ClipboardWaveSize(channels, frames) bytes: the 44-byte
// `documentHeader` with two fields replaced, the RIFF chunk size (offset 4) := data bytes + 36
// and the data size (offset 40) := data bytes; every other field is copied as it is. The samples
// (bytes 44 … end) are the caller's to fill, e.g. through ClipboardWaveSamples.
void PutClipboardWaveHeader(std::span<std::uint8_t> block, const std::uint8_t* documentHeader,
                            std::uint16_t channels, std::uint32_t frames);

// A block with that header and zero samples, in a vector of its own.
// Raises std::runtime_error("Could not allocate memory for clipboard.") when the block cannot be
// allocated or its size does not fit in 32 bits.
std::vector<std::uint8_t> BuildClipboardWave(const std::uint8_t* documentHeader,
                                             std::uint16_t channels, std::uint32_t frames);

// The sample area of a block (at least 44 bytes, its storage aligned for std::int16_t):
// (size − 44) ÷ 2 interleaved samples. Valid as long as the block's storage.
std::int16_t* ClipboardWaveSamples(std::span<std::uint8_t> block);

// The sample encodings a paste reads, each converted to 16 bits.
enum class ClipboardSampleEncoding : std::uint8_t { U8, S16, S24, S32, F32 };

// What a clipboard wave block holds, as ReadClipboardWave finds it. `data` points into the
// block and is valid as long as the block's storage.
struct TClipboardWave {
    ClipboardSampleEncoding encoding = ClipboardSampleEncoding::S16;
    std::uint16_t channels = 0;    // in the block, at least 1
    std::uint16_t blockAlign = 0;  // bytes per frame: channels × bytes per sample
    std::uint32_t rate = 0;        // Hz, as the block states it; the caller converts it
    std::uint32_t frames = 0;      // whole frames in `data`
    const std::uint8_t* data = nullptr;
};

// Reads the header and chunks of a clipboard wave block. Nothing (std::nullopt) when the block
// is not usable wave data. Never reads outside `block`, and reads no sample.
//
// The block is a RIFF file: "RIFF", a size, "WAVE", then chunks of an 8-byte header (identifier,
// 32-bit body size) and a body padded to an even length. The first "fmt " and the first "data"
// chunk are used wherever they stand; every other chunk is skipped. The RIFF size is not trusted:
// chunks are read up to the end of the block, and a chunk whose body runs past the end makes the
// block unusable (so a data size larger than the block holds is refused).
//
// Accepted format: tag 1 (PCM) with 8 (unsigned), 16, 24 or 32 bits per sample, tag 3 (IEEE
// float) with 32, or tag 0xFFFE (extensible) with the PCM or float sub-format and the same
// sizes; at least one channel, a block align of channels × bytes per sample, and a rate from
// 1000 Hz to 768 kHz (reported in `rate`, for the caller to resample). A data size that is not a
// whole number of frames gives its whole frames.
std::optional<TClipboardWave> ReadClipboardWave(std::span<const std::uint8_t> block);

// Converts frames first … first + count − 1 of `wave` (all within wave.frames) into `out`:
// count × `documentChannels` interleaved 16-bit samples, left first, for a document of 1 or 2
// channels (any other value raises std::invalid_argument, as does a range past the data).
// Converting a range in parts gives the same samples as converting it at once.
//
// Every sample becomes 16 bits: 8-bit moved up by 8 bits, 24- and 32-bit rounded to the nearest
// 16-bit value, float clamped to ±1 and scaled by 32767, as the loader does. Channel layouts are
// converted frame by frame: the channels are copied when the counts match; a mono block goes to
// both channels of a stereo document; a stereo document takes the first two channels of a block
// with more; a mono document takes the mean of the first two channels, rounded half to even
// (unbiased, and symmetric about zero).
void ConvertClipboardFrames(const TClipboardWave& wave, std::uint32_t first, std::uint32_t count,
                            std::uint16_t documentChannels, std::int16_t* out);

}  // namespace kestrune
