#include "document/WorkFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/OsError.h"

namespace kestrune {

WorkFileWriter::WorkFileWriter(std::string path) : path(std::move(path)) {
    // The name usually comes reserved as an empty file. Cutting an empty file (O_TRUNC) would
    // make some file systems (ext4) write the whole new contents out as soon as the file is
    // closed, and a working file that is deleted soon after then waits for that write.
    fd = ::open(this->path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) RaiseLastOSError(this->path);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || (status.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        const int code = errno;
        ::close(fd);
        fd = -1;
        RaiseOSError(code, this->path);
    }
}

WorkFileWriter::~WorkFileWriter() {
    if (fd >= 0) ::close(fd);
    if (!finished) ::unlink(path.c_str());
}

void WorkFileWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t written = ::pwrite(fd, bytes, n, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) RaiseLastOSError(path);
        // A regular file takes no bytes only when the disk is full.
        if (written == 0) RaiseOSError(ENOSPC, path);
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        n -= static_cast<std::size_t>(written);
    }
}

void WorkFileWriter::Truncate(std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) RaiseLastOSError(path);
}

void WorkFileWriter::Finish(
    std::initializer_list<std::pair<std::uint64_t, std::uint32_t>> patches) {
    for (const auto& [offset, value] : patches) {
        std::uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        WriteAt(offset, bytes, sizeof bytes);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) RaiseLastOSError(path);
    finished = true;
}

WorkFileWriter::Cursor::Cursor(WorkFileWriter& file, std::uint64_t offset)
    : file(file), offset(offset), buffer(BufferBytes) {}

void WorkFileWriter::Cursor::Append(const void* data, std::size_t n) {
    if (used + n > buffer.size()) Flush();
    if (n > buffer.size()) {
        file.WriteAt(offset, data, n);
        offset += n;
        return;
    }
    std::memcpy(buffer.data() + used, data, n);
    used += n;
}

void WorkFileWriter::Cursor::Flush() {
    file.WriteAt(offset, buffer.data(), used);
    offset += used;
    used = 0;
}

}  // namespace kestrune
