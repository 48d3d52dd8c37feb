/*
 * Answers questions about files on disk with stat(2) and related calls before the document reads a
 * source or overwrites a target. SaveTarget resolves where a save really lands. ReplaceProblem
 * decides whether that file may be replaced, and KeepModeAndOwner copies the old file's mode and
 * owner onto its replacement. StampOf records a file's identity for a later comparison.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/OsError.h"

namespace kestrune {

namespace fs = std::filesystem;

std::optional<std::string> SourceReadProblem(const std::string& path) {
    struct stat st {};
    // stat comes first and rejects anything but a regular file before the open, so a FIFO or
    // device is never opened.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "the file was not found";
        if (errno == EACCES) return "permission denied";
        // With an empty context, the message is the system's bare description.
        return EOSError(errno, "").what();
    }
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // Opening checks read permission the way a real read would. The descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return "permission denied";
        return EOSError(errno, "").what();
    }
    ::close(fd);
    return std::nullopt;
}

TFileStamp StampOf(const std::string& path) {
    struct stat st {};
    // Any stat failure gives the default stamp with exists false, which compares equal to another
    // missing file's stamp.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::string SaveTarget(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // A path that cannot be made absolute is followed as given.
    if (ec) p = path;
    // A chain longer than the system's own limit is left to the rename to report.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's folder: /music/tone.wav pointing to
        // ../keep/a.wav becomes /keep/a.wav. A dangling target is no symlink, so the loop stops
        // there and returns it.
        p = (to.is_absolute() ? to : p.parent_path() / to).lexically_normal();
    }
    return p.string();
}

std::optional<std::string> ReplaceProblem(const std::string& target) {
    struct stat st {};
    // A target that cannot be stat'ed counts as absent, so the save may create it.
    if (::stat(target.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode))
        return target + " is not a regular file: Kestrune does not replace it.";
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
        return target + " is read-only: Kestrune does not replace it. Save under another name.";
    if (st.st_nlink > 1)
        return target + " has " + std::to_string(st.st_nlink) +
               " hard links: replacing it would separate them, so Kestrune does not replace it. "
               "Save under another name.";
    return std::nullopt;
}

void KeepModeAndOwner(const std::string& path, const struct stat& like) {
    // The owner first: changing it may clear the set-user-ID bits the mode then restores.
    if (::chown(path.c_str(), like.st_uid, like.st_gid) != 0)
        (void)::chown(path.c_str(), static_cast<uid_t>(-1), like.st_gid);
    // 07777 keeps the permission, set-ID and sticky bits and drops the file-type bits. A failed
    // chown leaves the owner as it is, but a failed chmod raises.
    if (::chmod(path.c_str(), like.st_mode & 07777) != 0) RaiseLastOSError(path);
}

}  // namespace kestrune
