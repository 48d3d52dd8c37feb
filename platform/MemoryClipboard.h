#pragma once

// An in-process clipboard holding at most one wave block, for the engine's tests and the
// command-line front end. It behaves like the system clipboard the window uses: one opener at a
// time, writes replace what was there, and reads share the block held, which a later write
// leaves as it was.
//
// Any thread may call any method (a mutex guards the state); the document itself calls it only
// on the UI thread, as it does every IClipboard.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IClipboard.h"

namespace kestrune {

class TMemoryClipboard final : public IClipboard {
  public:
    TMemoryClipboard() = default;
    TMemoryClipboard(const TMemoryClipboard&) = delete;
    TMemoryClipboard& operator=(const TMemoryClipboard&) = delete;

    // False while the clipboard is already open (a second Open before Close fails, whoever calls
    // it) and while it is made unavailable.
    bool Open() override;
    // Releases the clipboard; harmless when it is not open.
    void Close() override;

    // Like the system's calls, these fail when the clipboard is not open: HasWaveData is false,
    // ReadWave is null, and WriteWave returns false without touching the contents.
    bool HasWaveData() override;
    std::unique_ptr<SharedClipboardBlock> ReadWave() override;
    // Storage in a vector, which WriteWave keeps as it is.
    std::unique_ptr<ClipboardBlock> NewWave(std::size_t size) override;
    // Empties the clipboard, then keeps `block`'s bytes — unless writes are refused, in which
    // case the block is dropped, the clipboard stays empty and the result is false.
    bool WriteWave(std::unique_ptr<ClipboardBlock> block) override;
    // The same for bytes at hand (another program putting wave data on the clipboard).
    bool WriteWave(std::vector<std::uint8_t> bytes);

    // For tests: whether someone holds the clipboard open right now.
    bool IsOpen() const;
    // For tests: while set, Open fails (another program holds the clipboard).
    void SetUnavailable(bool unavailable);
    // For tests: while set, WriteWave refuses every block (the system does not accept it).
    void RefuseWrites(bool refuse);

  private:
    mutable std::mutex mutex_;
    bool open_ = false;
    bool unavailable_ = false;
    bool refuseWrites_ = false;
    // Never changed once here, so that blocks read from it stay as they are; null: no wave data.
    std::shared_ptr<const std::vector<std::uint8_t>> wave_;
};

}  // namespace kestrune
