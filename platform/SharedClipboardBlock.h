#pragma once

// A wave block read from the clipboard, sharing the storage the clipboard keeps it in rather than
// copying it (IClipboard::ReadWave). Its bytes stay valid and unchanged for the life of the
// object, even when the clipboard is emptied or given other data meanwhile.
//
// Threads: whoever holds the block; it is handed between threads only through a call that
// synchronises (UiQueue::invoke), and may be read and destroyed on any thread.

#include <cstdint>
#include <span>

namespace kestrune {

class SharedClipboardBlock {
  public:
    SharedClipboardBlock() = default;
    virtual ~SharedClipboardBlock() = default;
    SharedClipboardBlock(const SharedClipboardBlock&) = delete;
    SharedClipboardBlock& operator=(const SharedClipboardBlock&) = delete;

    // The block's bytes, read-only.
    virtual std::span<const std::uint8_t> Bytes() const noexcept = 0;
};

}  // namespace kestrune
