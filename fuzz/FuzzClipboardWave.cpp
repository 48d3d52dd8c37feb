// Feeds arbitrary bytes to the clipboard wave parser for both document layouts. Whatever it
// accepts must be whole frames that fit in the input, must convert in parts to the samples of one
// conversion, and must survive a round trip through a block built for the document's layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "document/ClipboardWave.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The 44-byte header of a block of 16-bit PCM with `channels` channels (sizes left to the builder).
std::array<std::uint8_t, 44> CanonicalHeader(std::uint16_t channels) {
    std::array<std::uint8_t, 44> h{};
    const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(&h[0], "RIFF", 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels, 2);
    put(24, 44100, 4);
    put(28, 44100u * channels * 2, 4);
    put(32, channels * 2u, 2);
    put(34, 16, 2);
    std::memcpy(&h[36], "data", 4);
    return h;
}

// All of the wave's frames in a document of `channels` channels.
std::vector<std::int16_t> Converted(const kestrune::TClipboardWave& wave, std::uint16_t channels) {
    std::vector<std::int16_t> samples(std::size_t{wave.frames} * channels);
    kestrune::ConvertClipboardFrames(wave, 0, wave.frames, channels, samples.data());
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    const auto wave = kestrune::ReadClipboardWave(block);
    if (!wave) return 0;
    Check(std::size_t{wave->frames} <= size);  // each frame came from the input
    for (std::uint16_t channels : {1, 2}) {
        const auto samples = Converted(*wave, channels);

        // In two parts, the same samples.
        std::vector<std::int16_t> parts(samples.size());
        const std::uint32_t half = wave->frames / 2;
        kestrune::ConvertClipboardFrames(*wave, 0, half, channels, parts.data());
        kestrune::ConvertClipboardFrames(*wave, half, wave->frames - half, channels,
                                         parts.data() + std::size_t{half} * channels);
        Check(parts == samples);

        const auto header = CanonicalHeader(channels);
        auto copy = kestrune::BuildClipboardWave(header.data(), channels, wave->frames);
        if (wave->frames > 0)
            std::memcpy(kestrune::ClipboardWaveSamples(copy), samples.data(), samples.size() * 2);
        const auto again = kestrune::ReadClipboardWave(copy);
        Check(again && again->frames == wave->frames && Converted(*again, channels) == samples);
    }
    return 0;
}
