#pragma once

// File name extensions as the exporters see them: from the last dot of the file name on, so
// that ".m4r" is itself an extension (unlike std::filesystem's rule for names that begin with a
// dot). A dot in a folder name is not an extension.

#include <string>

namespace kestrune {

// The extension of `path`, dot included, as written; empty when the file name has no dot.
std::string FileExtension(const std::string& path);

// `path` with its extension (if any) replaced by `extension` (which starts with a dot).
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace kestrune
