#pragma once

// "Snap to zero crossings" and "Trim silence" for the selection: the engine's clean edges
// (document/CleanEdges) on a thread of their own while the window goes on. The thread reads the
// working copy under the store's shared lock, as the view and the player do, and never makes the
// document busy; the new edges come back through the UI queue.
//
//   Idle ──Start──► Running ──(edges or error, on the UI thread)──► Idle
//                           └─Cancel, or the next Start: nothing comes back──► Idle
//
// Threads: Start, Cancel, Running and the destructor on the UI thread; the reading on the
// cleaner's own thread; `done` on the UI thread. The document must outlive this object (the
// window declares it after the document, so it is destroyed first).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kestrune {

class Twavefile;
class UiQueue;

class EdgeCleaner {
  public:
    enum class TWork {
        Snap,         // both edges to the nearest upward zero crossing within 10 ms
        TrimSilence,  // both edges inward past silence of 10 ms or more
    };
    // The new edges [start, end), or nothing when the audio changed under the reading (an edit
    // replaced it; the edges would not belong to it); `error`: what went wrong reading it.
    using Done = std::function<void(std::optional<std::pair<std::uint32_t, std::uint32_t>> edges,
                                    const std::string& error)>;

    explicit EdgeCleaner(UiQueue& ui);
    // Cancels a running reading and waits for its thread (a block at most).
    ~EdgeCleaner();
    EdgeCleaner(const EdgeCleaner&) = delete;
    EdgeCleaner& operator=(const EdgeCleaner&) = delete;

    // Starts `work` on frames [start, end) of `document` (ready, idle, start < end ≤ its
    // frames); `done` runs on the UI thread when it has ended, unless cancelled. A reading still
    // running is cancelled first. Raises std::logic_error when the document has no audio.
    void Start(Twavefile& document, TWork work, std::uint32_t start, std::uint32_t end, Done done);
    // Its `done` never runs. The thread ends within a block of its reading (Trim silence stops
    // scanning), so the next Start and the destructor wait for no more than that.
    void Cancel();
    bool Running() const noexcept { return state && !state->ended.load(); }

  private:
    // Shared with the thread and with the call it queues, so that either may outlive the other.
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> ended{false};
    };

    UiQueue& ui;
    std::shared_ptr<Shared> state;
    std::jthread thread;
};

}  // namespace kestrune
