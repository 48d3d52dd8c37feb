#pragma once

// The names of the files the window writes: a ringtone's path from the output folder and the
// output name, the checks that a ringtone can be written there before any encoding starts, and
// the name Save As gives the document.

#include <QString>
#include <string>

namespace kestrune {

// The output folder, the platform's separator, the output name and `extension` (the phone's,
// with its dot: ".m4r", ".ogg", ".mp3"), each part as it is (a folder that already ends in a
// separator gets a second one, which file systems accept).
QString RingtonePath(const QString& folder, const QString& name, const QString& extension);

// Why `name` cannot be the output name of a ringtone with `extension`: empty, a character that
// file names cannot hold (a path separator among them), or too long for a file name together
// with the extension and the hidden prefix the file is first written under. Empty when it can.
QString OutputNameProblem(const QString& name, const QString& extension);

// Why no ringtone can be written into `folder`: none given, missing, not a folder, or no file can
// be made there (found by making and removing a hidden probe file). Empty when one can.
QString OutputFolderProblem(const QString& folder);

// The name Save As writes: `chosen` when it ends in ".wav" or ".mp3" (compared exactly), otherwise
// `chosen` with `defaultExtension` appended to the whole name ("tone.m4r" → "tone.m4r.wav").
std::string SaveAsName(const std::string& chosen, const std::string& defaultExtension);

}  // namespace kestrune
