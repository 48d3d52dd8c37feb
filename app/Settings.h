#pragma once

// The settings record's home: QSettings("Quillmark", "KesTrune"), group "Settings" (an INI file
// under the XDG config folder here, the registry on Windows). One value per field of TConfig,
// named after the field.
//
// Threads: UI thread.

#include <QByteArray>
#include <string>

#include "platform/Config.h"

namespace kestrune {

// The colours loading always sets, whatever is stored (0x00BBGGRR).
inline constexpr std::uint32_t FixedBackColor = 0x88582E;
inline constexpr std::uint32_t FixedScaleColor = 0xDCDCDC;
inline constexpr std::uint32_t FixedWaveColor = 0xE9D9C8;

// Fills `record` from the stored values. An absent value, a value that does not read as the
// field's type (or lies outside its range), and a `selectiontype` other than 0 or 1 give the
// field's default: the system temporary folder, 0, -1 for the four geometry values and `lang`,
// -8000, the Music folder, false. The three colours are always the fixed ones. An empty
// `tempfolder` is the default too, and one without a trailing separator gets one. A `phone`
// that names no phone (PhoneFromNumber) is the iPhone, 0.
void LoadSettings(TConfig& record);
// Writes every field of `record`; `itunesexport` and `smoothedges` as the integer 0 or 1.
void SaveSettings(const TConfig& record);

// Qt's record of the main window's geometry (value "geometry" beside the fields of TConfig);
// empty when none is stored.
QByteArray LoadWindowGeometry();
void SaveWindowGeometry(const QByteArray& geometry);

// The system temporary folder with a trailing separator.
std::string DefaultTempFolder();
// The user's Music folder (not created), trimmed of blanks and control characters at both ends;
// empty when the system names none.
std::string DefaultOutFolder();

}  // namespace kestrune
