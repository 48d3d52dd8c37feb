#pragma once

// The folder for the user's per-session files (the instance lock, the window's local socket):
// $XDG_RUNTIME_DIR when it names a folder, else a private folder of the user's own,
// "kestrune-UID" in the temporary folder, made with mode 0700 and refused when another user
// owns it or others may write to it. Never a bare name in the shared temporary folder.
//
// Threads: any.

#include <QString>

namespace kestrune {

// The folder's path without a trailing separator; empty when no safe folder can be had.
QString RuntimeFolder();

}  // namespace kestrune
