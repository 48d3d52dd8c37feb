#pragma once

// "Suggest": the chorus finder on a thread of its own while the window goes on. The finder reads
// the working copy under the store's shared lock, a chunk at a time, and never makes the
// document busy; its progress is an atomic the window's progress tick reads; its result comes
// back through the UI queue.
//
//   Idle ──Start──► Running ──(result or error, on the UI thread)──► Idle
//                           └─Cancel: the thread is told to stop; nothing comes back──► Idle
//
// Threads: Start, Cancel, Running and the destructor on the UI thread; the analysis on its own
// thread; `done` on the UI thread. The document must outlive this object (the window declares
// it after the document, so it is destroyed first).

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "analysis/ChorusFinder.h"

namespace kestrune {

class Twavefile;
class UiQueue;

class ChorusSuggest {
  public:
    // The finder's suggestion, or the message of what went wrong (the audio changed under it,
    // a read error).
    using Done = std::function<void(const std::optional<ChorusSuggestion>& suggestion,
                                    const std::string& error)>;

    explicit ChorusSuggest(UiQueue& ui);
    // Stops a running analysis and waits for its thread.
    ~ChorusSuggest();
    ChorusSuggest(const ChorusSuggest&) = delete;
    ChorusSuggest& operator=(const ChorusSuggest&) = delete;

    // Starts analysing `document` (ready and idle) for a fragment of at most `maxSeconds`;
    // `done` runs on the UI thread when it has ended, unless it was cancelled. Raises the
    // finder's error when the document cannot be analysed now. Nothing while one runs.
    void Start(Twavefile& document, double maxSeconds, Done done);
    // Stops the running analysis; its `done` never runs.
    void Cancel();
    bool Running() const noexcept { return state && !state->ended.load(); }
    // Percent done, 0 … 100 (any thread).
    int Progress() const noexcept { return state ? state->progress.load() : 0; }

  private:
    // Shared with the thread and with the call it queues, so that either may outlive the other.
    struct Shared {
        std::atomic<int> progress{0};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> ended{false};
    };

    UiQueue& ui;
    std::shared_ptr<Shared> state;
    std::jthread thread;
};

}  // namespace kestrune
