#pragma once

// The texts of the Start/End time fields, the selected-length label and the total-length label.
// Pure functions.
//
// A time field reads three minute digits, a colon, two second digits, a point and three
// millisecond digits ("001:05.250"); a samples field reads fifteen digits.

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrune {

// The field masks, as QLineEdit takes them (the blank character is '0').
inline const QString TimeFieldMask = QStringLiteral("999:99.999;0");
inline const QString SamplesFieldMask = QStringLiteral("999999999999999;0");

// ms → "mmm:ss.zzz": 65250 → "001:05.250". Minutes beyond 999 show as 999:59.999, the field's
// largest time.
QString TimeFieldText(std::uint32_t ms);
// frames → fifteen digits: 44100 → "000000000044100".
QString SamplesFieldText(std::uint64_t frames);

// A time field's text (or any "m:ss.zzz" text) in milliseconds; nothing when a part is not a
// decimal number or the total exceeds 32 bits.
std::optional<std::uint32_t> ReadTimeField(const QString& text);
// A samples field's text as a frame number; nothing when it is not a decimal number or exceeds
// 2147483647.
std::optional<std::uint32_t> ReadSamplesField(const QString& text);

// The message of a field text that cannot be read.
QString TimeConversionError(const QString& text);
QString SamplesConversionError(const QString& text);

// The selected-length label: the length in whole seconds, rounded to nearest with ties to even,
// then " sec". From milliseconds (time fields: 2500 → "2 sec", 3500 → "4 sec") or from a frame
// count at `rate` (samples fields).
QString SelectedLengthText(std::int64_t ms);
QString SelectedLengthFromFrames(std::int64_t frames, std::uint32_t rate);

// The total-length label, "mm:ss.zzz": the duration rounded to whole milliseconds (ties to even);
// the minutes have at least two digits and no upper bound: 4200 s → "70:00.000".
QString TotalLengthText(double seconds);

}  // namespace kestrune
