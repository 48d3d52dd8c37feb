/*
 * Reads and replaces a path's extension, which starts at the last dot that comes after the last
 * slash.
 */
#include "codec/FileExtension.h"

namespace kestrune {

namespace {
// Where the extension begins in `path`, or npos.
std::string::size_type ExtensionStart(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // For "a.b/c" the dot (1) comes before the slash (3), so it belongs to a folder and there is
    // no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}
}  // namespace

std::string FileExtension(const std::string& path) {
    const auto at = ExtensionStart(path);
    return at == std::string::npos ? std::string() : path.substr(at);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    // With no extension, substr(0, npos) keeps the whole path and `extension` is appended.
    return path.substr(0, ExtensionStart(path)) + extension;
}

}  // namespace kestrune
