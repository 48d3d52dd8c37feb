#pragma once

// A wave block on its way to the clipboard, held once: storage the clipboard itself provides
// (IClipboard::NewWave), which the document fills in place and then hands to
// IClipboard::WriteWave, which keeps it without copying.
//
// Threads: whoever holds the block; a block is handed between threads only through a call that
// synchronises (UiQueue::invoke).

#include <cstdint>
#include <span>

namespace kestrune {

class ClipboardBlock {
  public:
    ClipboardBlock() = default;
    virtual ~ClipboardBlock() = default;
    ClipboardBlock(const ClipboardBlock&) = delete;
    ClipboardBlock& operator=(const ClipboardBlock&) = delete;

    // The block's bytes, as many as were asked for; their first contents are unspecified. The
    // storage is aligned for any scalar type.
    virtual std::span<std::uint8_t> Bytes() noexcept = 0;
};

}  // namespace kestrune
