#pragma once

// What a file on disk is, for the document's open and save: why a source cannot be read, what
// a file looked like when it was opened (to tell that another program changed it since), and
// what a save over an existing file must respect. Pure functions over stat(2); any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

// Why `path` cannot be read as a source, in words ("the file was not found", "permission
// denied", "it is not a regular file"); nothing when it is a regular file this process may
// open for reading. Never opens anything but a regular file, so a FIFO cannot block it.
std::optional<std::string> SourceReadProblem(const std::string& path);

// What identifies a file's content on disk: device, inode, size and modification time. A file
// that cannot be stat'ed has exists = false.
struct TFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
// The stamp of the file `path` names (a symbolic link followed).
TFileStamp StampOf(const std::string& path);

// The file a save to `path` replaces: the end of its chain of symbolic links (also of a link
// whose target does not exist yet), made absolute; `path` itself when it is no link.
std::string SaveTarget(const std::string& path);

// Why the existing file `target` (a SaveTarget) must not be replaced by a save: not a regular
// file; read-only (no write bit in its mode, or no write permission for this process — root
// ignores permissions, so the mode bits decide for it); more than one hard link (a new file
// would separate them). Nothing when it may be replaced or does not exist.
std::optional<std::string> ReplaceProblem(const std::string& target);

// Gives the new file `path` the mode of `like` (an existing file's stat), and its owner and
// group where this process may; an owner that cannot be given is left as it is.
void KeepModeAndOwner(const std::string& path, const struct stat& like);

}  // namespace kestrune
