/*
 * Keeps the clipboard's single wave as an immutable shared vector behind one mutex. NewWave hands
 * out a vector for the caller to fill. WriteWave moves that vector in without a copy and replaces
 * the shared pointer. ReadWave gives out blocks holding a reference to the vector present at that
 * moment, so later writes never change them.
 */
#include "platform/MemoryClipboard.h"

#include <utility>

namespace kestrune {

namespace {

class VectorBlock final : public ClipboardBlock {
  public:
    // bytes is public so that WriteWave can take the vector out by move.
    explicit VectorBlock(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
    std::span<std::uint8_t> Bytes() noexcept override { return bytes; }
    std::vector<std::uint8_t> bytes;
};

class SharedVectorBlock final : public SharedClipboardBlock {
  public:
    explicit SharedVectorBlock(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : bytes(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const noexcept override { return *bytes; }

  private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

}  // namespace

bool TMemoryClipboard::Open() {
    std::lock_guard lock(mutex_);
    if (open_ || unavailable_) return false;
    open_ = true;
    return true;
}

void TMemoryClipboard::Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool TMemoryClipboard::HasWaveData() {
    std::lock_guard lock(mutex_);
    return open_ && wave_ != nullptr;
}

std::unique_ptr<SharedClipboardBlock> TMemoryClipboard::ReadWave() {
    std::lock_guard lock(mutex_);
    if (!open_ || !wave_) return nullptr;
    // The block shares wave_'s vector, so it survives a later write or reset.
    return std::make_unique<SharedVectorBlock>(wave_);
}

std::unique_ptr<ClipboardBlock> TMemoryClipboard::NewWave(std::size_t size) {
    // The vector's bytes start as zeros. No lock is taken because no clipboard state is touched.
    return std::make_unique<VectorBlock>(std::vector<std::uint8_t>(size));
}

bool TMemoryClipboard::WriteWave(std::unique_ptr<ClipboardBlock> block) {
    // A block from this clipboard gives up its vector. A block of any other kind is copied byte by
    // byte.
    if (auto* own = dynamic_cast<VectorBlock*>(block.get()))
        return WriteWave(std::move(own->bytes));
    const auto bytes = block->Bytes();
    return WriteWave(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool TMemoryClipboard::WriteWave(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    // The old wave is dropped before the refusal check, so a refused write leaves the clipboard
    // empty. Blocks already read keep the old vector.
    wave_.reset();
    if (refuseWrites_) return false;
    wave_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return true;
}

bool TMemoryClipboard::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void TMemoryClipboard::SetUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    unavailable_ = unavailable;
}

void TMemoryClipboard::RefuseWrites(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseWrites_ = refuse;
}

}  // namespace kestrune
