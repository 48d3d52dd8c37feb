#pragma once

// Conversions between frames, milliseconds and the minutes:seconds.milliseconds text that the
// window's time fields and the command line use. Pure functions.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Round(value), ties to even, for a value that fits 32 bits; UINT32_MAX for one at or beyond
// 2^32 (never a wrapped value), 0 for NaN.
inline std::uint32_t RoundToUint32(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    if (value >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(std::nearbyint(value));
}

// ms → frames at `rate`: Round(single(single(ms) / 1000 × rate)), ties to even. A result past
// 32 bits (more than about 27 hours at 44100 Hz) is UINT32_MAX, beyond any document's length.
inline std::uint32_t MsToFrames(std::uint32_t ms, std::uint32_t rate) {
    return RoundToUint32(static_cast<float>(static_cast<float>(ms) / 1000.0f * rate));
}

// frames → ms at `rate`: Round(single(single(frames) / rate × 1000)), ties to even; UINT32_MAX
// when it does not fit 32 bits.
inline std::uint32_t FramesToMs(std::uint32_t frames, std::uint32_t rate) {
    return RoundToUint32(static_cast<float>(static_cast<float>(frames) / rate * 1000.0f));
}

// "mm:ss.zzz" with at least two minute digits: 0 → "00:00.000", 65250 → "01:05.250",
// 6000000 → "100:00.000".
std::string MsToTimeText(std::uint32_t ms);

// Minutes ":" seconds "." milliseconds, each one or more decimal digits (leading zeros allowed,
// so "0:30.000", "00:30.000" and "001:05.250" all read), as minutes × 60000 + seconds × 1000 +
// milliseconds. Anything else, or a value beyond 32 bits, is nothing.
std::optional<std::uint32_t> TimeTextToMs(std::string_view text);

// The same reading without the 32-bit limit, so that a caller can tell a malformed text
// (nothing) from one too long to use (above UINT32_MAX; very long fields stop growing there).
std::optional<std::uint64_t> TimeTextValue(std::string_view text);

}  // namespace kestrune
