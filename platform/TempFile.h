#pragma once

#include <optional>
#include <string>

namespace kestrune {

// The system temporary folder with a trailing separator: $TMPDIR, else /tmp/.
std::string SystemTempFolder();

// Whether `folder` is an existing folder in which this process may create files.
bool IsUsableFolder(const std::string& folder);

// Creates a new, unique, empty file named "~" + one to four upper-case hex digits + ".tmp" in
// `folder` (O_CREAT|O_EXCL, mode 0600), trying the next number on a clash. Returns its full path.
// When no file can be made, raises EOSError with the system's reason (no permission, no space,
// folder missing, …; EEXIST when all 65535 names are taken) and the folder's path.
std::string CreateUniqueTempFile(const std::string& folder);

}  // namespace kestrune
