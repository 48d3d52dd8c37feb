#pragma once

// The hand-off of a file to iTunes: its automation object "iTunes.Application", that object's
// LibraryPlaylist, and the playlist's AddFile with the file's path. iTunes' automation exists only
// on Windows with iTunes installed; everywhere else (and in this build, which has no COM) the
// first step fails.
//
// Threads: UI thread.

#include <stdexcept>
#include <string>

namespace kestrune {

// A step of the hand-off failed: iTunes is missing, refused, or a call failed.
class EITunesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether iTunes can exist on this system at all (Windows only): elsewhere the window hides
// "Add to iTunes" rather than fail after every ringtone.
constexpr bool ITunesCanExist() noexcept {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// Adds the file at `path` to iTunes' library. Raises EITunesError when any step fails; the
// automation objects are released in every case.
void AddFileToITunes(const std::string& path);

}  // namespace kestrune
