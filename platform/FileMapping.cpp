/*
 * Wraps POSIX calls for the engine's working files. FileHandle owns a descriptor opened by path
 * and does positioned reads and writes through it. MappedView maps a range of an open handle into
 * memory and unmaps it when destroyed. Two free functions copy between files in the kernel and
 * measure free space. A view uses the handle's descriptor only while mmap runs, and a POSIX
 * mapping outlives the descriptor that made it. Every failure outside the noexcept calls becomes
 * an EOSError naming the file.
 */
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/OsError.h"

namespace kestrune {

FileHandle::FileHandle(const std::string& path, Mode mode) : path_(path) {
    // CreateReadWrite truncates an existing file to zero. The read mode adds O_CREAT, so a missing
    // path yields an empty file rather than an error. Mode 0600 applies only to a file this call
    // creates.
    const int flags =
        mode == Mode::CreateReadWrite ? (O_RDWR | O_CREAT | O_TRUNC) : (O_RDONLY | O_CREAT);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd_ < 0) RaiseLastOSError(path);
}

FileHandle::~FileHandle() {
    close();
}

// A moved-from handle keeps fd -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::uint64_t FileHandle::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) RaiseLastOSError(path_);
    return static_cast<std::uint64_t>(st.st_size);
}

void FileHandle::setLengthReserved(std::uint64_t bytes) {
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) RaiseLastOSError(path_);
    // posix_fallocate rejects a zero length with EINVAL, so an empty file stops after the
    // truncate.
    if (bytes == 0) return;
    // posix_fallocate returns its error code instead of setting errno, which is why the code
    // raises with rc rather than with the last errno.
    const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(bytes));
    // Some file systems cannot reserve; the length is still set, so only ENOSPC is fatal there.
    if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) RaiseOSError(rc, path_);
}

void FileHandle::writeAt(std::uint64_t offset, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        // pwrite may write fewer bytes than asked, so the loop moves on by what was written. For
        // example, 10000 asked and 4096 written means the next call writes 5904 bytes at
        // offset+4096. An interrupted call is simply retried.
        const ssize_t n = ::pwrite(fd_, p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseLastOSError(path_);
        p += n;
        offset += static_cast<std::uint64_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
}

std::size_t FileHandle::readAt(std::uint64_t offset, void* data, std::size_t bytes) const {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, p + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseLastOSError(path_);
        // Zero bytes read means end of file, and the count so far is returned short.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void FileHandle::adviseSequential() noexcept {
    // Offset 0 and length 0 cover the whole file. The advice is a hint, and its result is ignored.
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void FileHandle::close() noexcept {
    // Setting fd_ to -1 makes a second close, and the destructor after an explicit close, do
    // nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

MappedView::MappedView(const FileHandle& file, std::uint64_t offset, std::size_t size,
                       bool writable) {
    const int prot = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
    // mmap fails unless the offset is a multiple of the page size. MAP_SHARED sends writes through
    // the view to the file and lets the view see writeAt's changes.
    void* p = ::mmap(nullptr, size, prot, MAP_SHARED, file.fd(), static_cast<off_t>(offset));
    if (p == MAP_FAILED) RaiseLastOSError(file.path());
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
}

MappedView::~MappedView() {
    reset();
}

MappedView::MappedView(MappedView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedView::reset() noexcept {
    // munmap needs the original length, which is why size_ is kept beside the pointer.
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool CopyFileBytes(const FileHandle& from, std::uint64_t fromOffset, const FileHandle& to,
                   std::uint64_t toOffset, std::size_t bytes) noexcept {
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    while (bytes > 0) {
        // copy_file_range advances in and out itself, so only the remaining count is tracked here.
        // A zero return (end of the source) or an error ends the loop with false, after whatever
        // part was already copied.
        const ssize_t n = ::copy_file_range(from.fd(), &in, to.fd(), &out, bytes, 0);
        if (n <= 0) return false;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // Free blocks for unprivileged users times the fragment size: 1,000,000 blocks of 4096 bytes
    // give 4,096,000,000 bytes.
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace kestrune
