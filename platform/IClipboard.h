#pragma once

// The system clipboard as the document sees it: one WAV image in the standard wave format.
// Every method but NewWave runs on the UI thread; the document's worker reaches it through
// UiQueue::invoke.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ClipboardBlock.h"
#include "platform/SharedClipboardBlock.h"

namespace kestrune {

class IClipboard {
  public:
    virtual ~IClipboard() = default;

    // Opens the clipboard for one exchange; false when it cannot be opened now.
    virtual bool Open() = 0;
    virtual void Close() = 0;

    // While open: whether the clipboard holds wave data.
    virtual bool HasWaveData() = 0;
    // While open: the wave data block, sharing the clipboard's storage (null when there is
    // none). The caller may keep it, and read it on another thread, after Close.
    virtual std::unique_ptr<SharedClipboardBlock> ReadWave() = 0;
    // Any thread, open or not; touches nothing on the clipboard: storage for a wave block of
    // `size` bytes, for WriteWave. Raises std::bad_alloc when the memory is not there.
    virtual std::unique_ptr<ClipboardBlock> NewWave(std::size_t size) = 0;
    // While open: empties the clipboard and puts `block` (made by this clipboard's NewWave) on it
    // as wave data, keeping the block's storage rather than a copy. False when the system refuses
    // it (the clipboard is then left empty).
    virtual bool WriteWave(std::unique_ptr<ClipboardBlock> block) = 0;
};

}  // namespace kestrune
