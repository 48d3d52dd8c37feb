/*
 * Keeps the table of phones and answers lookups from it. PhoneFromNumber turns any out-of-range
 * number into iPhone, so each lookup lands on a valid entry.
 */
#include "app/PhoneChoice.h"

#include <array>

namespace kestrune {

namespace {

// Entries sit at their TPhone numbers, because PhoneFormat indexes by them.
constexpr std::array<TPhoneFormat, 3> kPhones{{
    {TPhone::IPhone, "iPhone", ".m4r", "iPhone: .m4r, AAC at 128 kbit/s", true},
    {TPhone::Android, "Android", ".ogg", "Android: .ogg, Ogg Vorbis", false},
    {TPhone::AnyPhone, "Any phone", ".mp3", "Any phone: .mp3 at 192 kbit/s", false},
}};

}  // namespace

std::span<const TPhoneFormat> PhoneFormats() noexcept {
    return kPhones;
}

const TPhoneFormat& PhoneFormat(TPhone phone) noexcept {
    // Routing the phone through PhoneFromNumber turns an enum value outside the table, e.g. 7,
    // into entry 0.
    return kPhones[static_cast<std::size_t>(PhoneFromNumber(static_cast<std::int64_t>(phone)))];
}

TPhone PhoneFromNumber(std::int64_t stored) noexcept {
    if (stored < 0 || stored >= static_cast<std::int64_t>(kPhones.size())) return TPhone::IPhone;
    return static_cast<TPhone>(stored);
}

QString PhoneExtension(TPhone phone) {
    return QLatin1String(PhoneFormat(phone).extension);
}

}  // namespace kestrune
