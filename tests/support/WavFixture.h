#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

// The 44-byte working-file header for `dataBytes` bytes of 16-bit samples.
std::vector<std::uint8_t> WavHeader(std::uint16_t channels, std::uint32_t dataBytes,
                                    std::uint32_t rate = 44100);
// A 16-bit PCM WAV file image as a hostile or unusual file may claim it: any rate, channel count
// and block align, followed by `dataBytes` bytes of a ramp.
std::vector<std::uint8_t> CraftedWav(std::uint32_t rate, std::uint16_t channels,
                                     std::uint16_t blockAlign, std::uint32_t dataBytes);
// Writes a working WAV file: header + samples.
void WriteWav(const std::string& path, std::uint16_t channels,
              const std::vector<std::int16_t>& samples, std::uint32_t rate = 44100);
// Reads the samples after the 44-byte header.
std::vector<std::int16_t> ReadWavSamples(const std::string& path);
std::vector<std::uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace kestrune::test
