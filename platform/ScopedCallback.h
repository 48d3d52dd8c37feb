#pragma once

// A callback installed into a std::function slot for the life of this object: constructing it
// fills the slot, destroying it (or reset) empties the slot again, so the slot can never call a
// receiver that is gone.
//
// The rule it serves: whatever installs a callback removes it before the receiver dies. Declare
// the ScopedCallback after both the slot's owner and every object the callback refers to (as a
// later local, or a later member), so that it is destroyed first:
//
//     Twavefile doc{ui, window};
//     TPlayer player{ui};
//     ScopedCallback releasing(doc.onReleasing, [&player](Twavefile&) { player.Close(); });
//
// The window installs the document's onLoaded, onReady, OnAction and onReleasing and the
// player's OnPlayProcess and OnPlayStatus this way.
//
// One ScopedCallback per slot: it empties the slot on the way out whatever the slot holds by
// then. Movable, not copyable. Not thread-safe: install and remove on the thread that calls the
// slot (the UI thread, for every callback of the engine).

#include <functional>
#include <type_traits>
#include <utility>

namespace kestrune {

template <typename Function>
class ScopedCallback {
  public:
    ScopedCallback() noexcept = default;
    // Puts `callback` into `slot`, which must outlive this object.
    ScopedCallback(Function& slot, std::type_identity_t<Function> callback) : slot_(&slot) {
        slot = std::move(callback);
    }
    ~ScopedCallback() { reset(); }

    ScopedCallback(ScopedCallback&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    ScopedCallback& operator=(ScopedCallback&& other) noexcept {
        if (this != &other) {
            reset();
            slot_ = std::exchange(other.slot_, nullptr);
        }
        return *this;
    }
    ScopedCallback(const ScopedCallback&) = delete;
    ScopedCallback& operator=(const ScopedCallback&) = delete;

    // Empties the slot now; later destruction does nothing more.
    void reset() noexcept {
        if (slot_ != nullptr) *slot_ = nullptr;
        slot_ = nullptr;
    }
    // Whether this object still holds a slot.
    explicit operator bool() const noexcept { return slot_ != nullptr; }

  private:
    Function* slot_ = nullptr;
};

}  // namespace kestrune
