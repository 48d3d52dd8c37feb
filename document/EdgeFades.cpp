/*
 * Computes quarter-sine fade gains and applies an export's edge fades to interleaved 16-bit
 * samples, chunk by chunk. Apply turns each sample's position in the range into a frame, scales
 * the opening fade by the rising gain and the closing fade by the falling one, and rounds and
 * saturates each product.
 */
#include "document/EdgeFades.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune {

namespace {

std::int16_t Saturate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

}  // namespace

double FadeGain(bool in, std::uint32_t i, std::uint32_t n) noexcept {
    // Example: n = 4 gives steps of 22.5°, so fading in yields gains 0, 0.383, 0.707 and 0.924.
    const double step = 90.0 / n;
    const double angle = i * step * std::numbers::pi / 180.0;
    return in ? std::sin(angle) : std::cos(angle);
}

EdgeFades::EdgeFades(std::uint32_t channels, std::uint32_t length,
                     std::uint32_t fadeFrames) noexcept
    : channels(std::max<std::uint32_t>(channels, 1)),
      length(length),
      fade(std::min(fadeFrames, length)) {}

void EdgeFades::Apply(std::int16_t* samples, std::uint64_t first,
                      std::uint32_t count) const noexcept {
    if (fade == 0 || count == 0) return;
    const std::uint64_t end = first + count;
    // Fade-in: samples [0, fade × channels) of the range.
    const std::uint64_t inEnd = std::min<std::uint64_t>(end, fade * channels);
    for (std::uint64_t s = first; s < inEnd; ++s) {
        std::int16_t& v = samples[s - first];
        v = Saturate(v * FadeGain(true, static_cast<std::uint32_t>(s / channels), fade));
    }
    // Fade-out: samples [(length − fade) × channels, length × channels).
    const std::uint64_t outStart = std::max(first, (length - fade) * channels);
    const std::uint64_t outEnd = std::min(end, length * channels);
    for (std::uint64_t s = outStart; s < outEnd; ++s) {
        std::int16_t& v = samples[s - first];
        const auto frame = static_cast<std::uint32_t>(s / channels - (length - fade));
        v = Saturate(v * FadeGain(false, frame, fade));
    }
}

}  // namespace kestrune
