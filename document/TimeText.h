#pragma once

// Conversions between frames, milliseconds and the minutes:seconds.milliseconds text that the
// window's time fields and the command line use. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// numerator ÷ denominator rounded to the nearest integer, ties to even, in exact integer
// arithmetic; UINT32_MAX when that does not fit 32 bits (never a wrapped value), 0 for a zero
// denominator.
inline std::uint32_t RoundedQuotient(std::uint64_t numerator, std::uint64_t denominator) {
    if (denominator == 0) return 0;
    std::uint64_t q = numerator / denominator;
    const std::uint64_t r = numerator % denominator;
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0)) ++q;
    return q > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(q);
}

// ms → frames at `rate`: ms × rate ÷ 1000, exact to the nearest frame (ties to even) at every
// length. A result past 32 bits (more than about 27 hours at 44100 Hz) is UINT32_MAX, beyond any
// document's length.
inline std::uint32_t MsToFrames(std::uint32_t ms, std::uint32_t rate) {
    return RoundedQuotient(std::uint64_t{ms} * rate, 1000);
}

// frames → ms at `rate`: frames × 1000 ÷ rate, exact to the nearest millisecond (ties to even);
// UINT32_MAX when it does not fit 32 bits.
inline std::uint32_t FramesToMs(std::uint32_t frames, std::uint32_t rate) {
    return RoundedQuotient(std::uint64_t{frames} * 1000, rate);
}

// A typed time in frames of a document `frames` long: a time up to the length Kestrune shows
// for it (FramesToMs(frames)) lies inside it, so the shown length typed back selects to the end
// even where it was rounded up; a later time is past the end (more than `frames`).
inline std::uint32_t MsToFramesWithin(std::uint32_t ms, std::uint32_t rate, std::uint32_t frames) {
    const std::uint32_t at = MsToFrames(ms, rate);
    return ms <= FramesToMs(frames, rate) && at > frames ? frames : at;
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
