#pragma once

// The phones "Create!" makes a ringtone for, and what each one takes: the caption of the Phone
// choice, the file's extension (which picks the encoder: SampleWriterFactory) and whether the
// phone limits a ringtone's length. The setting "phone" stores the choice by its number.
//
// Pure functions; any thread.

#include <QString>
#include <cstdint>
#include <span>

namespace kestrune {

enum class TPhone : std::uint32_t {
    IPhone = 0,    // ".m4r": AAC-LC at 128 kbit/s in MPEG-4
    Android = 1,   // ".ogg": Vorbis at quality 6
    AnyPhone = 2,  // ".mp3": MP3 at 192 kbit/s
};

struct TPhoneFormat {
    TPhone phone;
    const char* caption;      // what the Phone choice lists
    const char* extension;    // with its dot
    const char* description;  // the choice's tooltip
    bool lengthLimited;       // the phone plays at most RingtoneLimitSeconds of a ringtone
};

// Every phone, in the order the Phone choice lists them (by their numbers).
std::span<const TPhoneFormat> PhoneFormats() noexcept;
const TPhoneFormat& PhoneFormat(TPhone phone) noexcept;
// The phone a stored number names; iPhone for any other number.
TPhone PhoneFromNumber(std::int64_t stored) noexcept;
// The ringtone's extension for `phone`, e.g. ".ogg".
QString PhoneExtension(TPhone phone);

}  // namespace kestrune
