#pragma once

// The working file as a load writes it: created (or truncated) on construction, written at
// positions, completed by Finish. Destroyed before Finish succeeded (a failed load) it is
// removed, so a failed load leaves no half-written working file behind.
//
// Threads: WriteAt may be called by several threads at once (each writes its own range); the
// constructor, Truncate, Finish and the destructor run on the thread that owns the writer, while
// no other thread writes. A Cursor belongs to one thread.

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

class WorkFileWriter {
  public:
    // Raises EOSError naming `path` when it cannot be created.
    explicit WorkFileWriter(std::string path);
    ~WorkFileWriter();
    WorkFileWriter(const WorkFileWriter&) = delete;
    WorkFileWriter& operator=(const WorkFileWriter&) = delete;

    // Writes `n` bytes at byte `offset`. Raises EOSError naming the file (ENOSPC on a full disk).
    void WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    // Cuts the file to `size` bytes. Raises EOSError naming the file.
    void Truncate(std::uint64_t size);
    // Stores each 32-bit little-endian value at its offset, then closes the file, which is kept
    // from now on. Raises EOSError naming the file.
    void Finish(std::initializer_list<std::pair<std::uint64_t, std::uint32_t>> patches);

    // Appends through a buffer of its own from a starting offset: one thread's run of samples.
    class Cursor {
      public:
        Cursor(WorkFileWriter& file, std::uint64_t offset);
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;
        // Raises as WriteAt.
        void Append(const void* data, std::size_t n);
        // Writes what is buffered. Raises as WriteAt.
        void Flush();

      private:
        static constexpr std::size_t BufferBytes = 256 * 1024;
        WorkFileWriter& file;
        std::uint64_t offset;  // where the buffer's first byte goes
        std::vector<std::uint8_t> buffer;
        std::size_t used = 0;
    };

  private:
    std::string path;
    int fd = -1;
    bool finished = false;
};

}  // namespace kestrune
