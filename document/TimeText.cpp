/*
 * Formats milliseconds as minutes:seconds.milliseconds text and reads such text back. Each of the
 * three fields is parsed by a digit reader that caps its value, so the combined sum cannot
 * overflow 64 bits. TimeTextToMs then narrows that sum to 32 bits.
 */
#include "document/TimeText.h"

#include <algorithm>
#include <cstdio>

namespace kestrune {

std::string MsToTimeText(std::uint32_t ms) {
    char text[32];
    // Minutes are never wrapped into hours and simply grow past two digits.
    std::snprintf(text, sizeof text, "%02u:%02u.%03u", ms / 60000, ms % 60000 / 1000, ms % 1000);
    return text;
}

namespace {
// Beyond this a field's value stops growing: any such time is far past 32 bits anyway, and the
// sums below cannot overflow.
constexpr std::uint64_t kFieldLimit = 1'000'000'000'000;

std::optional<std::uint64_t> Digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Once a field reaches the limit it stays there, so twenty nines read as kFieldLimit.
        v = std::min(v * 10 + static_cast<std::uint64_t>(c - '0'), kFieldLimit);
    }
    return v;
}
}  // namespace

std::optional<std::uint32_t> TimeTextToMs(std::string_view text) {
    const auto ms = TimeTextValue(text);
    if (!ms || *ms > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*ms);
}

std::optional<std::uint64_t> TimeTextValue(std::string_view text) {
    // The first colon and the first dot after it split the fields. Any second colon or dot falls
    // inside a field and fails Digits, so "1:2.3.4" is rejected.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto rest = text.substr(colon + 1);
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto minutes = Digits(text.substr(0, colon));
    const auto seconds = Digits(rest.substr(0, dot));
    const auto millis = Digits(rest.substr(dot + 1));
    if (!minutes || !seconds || !millis) return std::nullopt;
    // For "01:05.250" this gives 1 × 60000 + 5 × 1000 + 250 = 65250.
    return *minutes * 60000 + *seconds * 1000 + *millis;
}

}  // namespace kestrune
