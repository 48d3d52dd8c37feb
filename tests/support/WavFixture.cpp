/*
 * Builds and reads 16-bit PCM WAV images for tests. WavHeader lays out the plain 44-byte RIFF
 * header, writing every multi-byte field little-endian through the Put helpers. CraftedWav starts
 * from that header and overwrites the byte rate and block align with the caller's values.
 * WriteWav, ReadFile and ReadWavSamples move these images to and from disk. Samples are copied
 * straight from and into the in-memory int16 array, so their bytes on disk follow the host's byte
 * order.
 */
#include "tests/support/WavFixture.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrune::test {

namespace {
// Byte i takes bits 8i to 8i+7: 70000 is written as 112, 17, 1, 0.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

std::vector<std::uint8_t> WavHeader(std::uint16_t channels, std::uint32_t dataBytes,
                                    std::uint32_t rate) {
    std::vector<std::uint8_t> h(44);
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data, so 400
    // data bytes give 436.
    Put32(&h[4], dataBytes + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put32(&h[16], 16);
    Put16(&h[20], 1);
    Put16(&h[22], channels);
    Put32(&h[24], rate);
    // Two bytes per sample: 44100 Hz stereo gives 176400 bytes per second and a block align of 4.
    Put32(&h[28], rate * channels * 2);
    Put16(&h[32], static_cast<std::uint16_t>(channels * 2));
    Put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    Put32(&h[40], dataBytes);
    return h;
}

std::vector<std::uint8_t> CraftedWav(std::uint32_t rate, std::uint16_t channels,
                                     std::uint16_t blockAlign, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> file = WavHeader(channels, dataBytes, rate);
    // The byte rate is recomputed from the given block align, so the two agree even when the
    // channel count does not.
    Put32(&file[28], rate * blockAlign);
    Put16(&file[32], blockAlign);
    file.resize(44 + std::size_t{dataBytes});
    // The ramp keeps only the low 8 bits of i times 7: i = 37 gives 259, stored as 3.
    for (std::uint32_t i = 0; i < dataBytes; ++i) file[44 + i] = static_cast<std::uint8_t>(i * 7);
    return file;
}

void WriteWav(const std::string& path, std::uint16_t channels,
              const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto h = WavHeader(channels, static_cast<std::uint32_t>(samples.size() * 2), rate);
    out.write(reinterpret_cast<const char*>(h.data()), 44);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
    // The stream's fail state persists, so this one check covers both writes.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int16_t> ReadWavSamples(const std::string& path) {
    const auto bytes = ReadFile(path);
    if (bytes.size() < 44) throw std::runtime_error(path + " is shorter than a header");
    // A trailing odd byte is dropped: 45 bytes give no samples.
    std::vector<std::int16_t> s((bytes.size() - 44) / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Any path that stat can reach counts, a directory included.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kestrune::test
