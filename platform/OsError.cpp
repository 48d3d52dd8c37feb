#include "platform/OsError.h"

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {
std::string Describe(int code, const std::string& context) {
    // What the system says, in words: a full disk as people say it, without an error number.
    std::string text = code == ENOSPC ? std::string("The disk is full") : std::strerror(code);
    if (!context.empty()) text += " (" + context + ")";
    return text;
}
}  // namespace

EOSError::EOSError(int code, const std::string& context)
    : std::runtime_error(Describe(code, context)), code_(code) {}

void RaiseOSError(int code, const std::string& context) {
    throw EOSError(code, context);
}

void RaiseLastOSError(const std::string& context) {
    RaiseOSError(errno, context);
}

}  // namespace kestrune
