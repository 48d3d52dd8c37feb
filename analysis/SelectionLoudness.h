#pragma once

// The loudness of a range of the document (the window's selection, or the whole audio), measured
// beside the window: a reader thread of its own measures it by EBU R128 (LoudnessMeter) once the
// range has settled, and hands the result to the UI thread.
//
//   Request ──(no newer request for `settle`)──► reading, block by block ──► `done` (UI thread)
//
// A newer Request, or Cancel, drops the one before wherever it is: while it settles, between two
// blocks of its reading (the reader looks before each block), or as a result already queued for
// the UI thread (it is checked there again). So `done` only ever receives the newest request's
// result; a stale one is never delivered.
//
// The reader never makes the document busy and never waits for playback: it holds the document's
// StoreLock shared around each block it reads (never while it meters), reads through
// TLargeFile::readblock beside the view, the player and the worker, and gives up silently when
// the document's audio was replaced or released meanwhile (StoreGeneration): whoever changed it
// asks again for the new audio.
//
// Threads: the constructor, Request, Cancel, Pending and the destructor on the UI thread (the one
// `ui` delivers to); the reading on the object's own thread; `done` on the UI thread. The document
// and `ui` must outlive this object.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "document/LoudnessMeter.h"

namespace kestrune {

class TLargeFile;
class Twavefile;
class UiQueue;

class SelectionLoudness {
  public:
    // What one request measured: frames [start, end), and their loudness, or (with `error`) the
    // message of the read that failed (the loudness is then minus infinity).
    struct Measured {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        Loudness loudness{};
        std::string error;
    };
    using Done = std::function<void(const Measured&)>;

    // How long a range must stay unchanged before it is measured (a selection being dragged is
    // not measured at every step).
    static constexpr std::chrono::milliseconds DefaultSettle{250};
    // Frames read per block under the shared lock (about 1.5 s of audio at 44100 Hz); the reader
    // also looks for a newer request once per block.
    static constexpr std::uint32_t BlockFrames = 65536;

    SelectionLoudness(Twavefile& document, UiQueue& ui, Done done,
                      std::chrono::milliseconds settle = DefaultSettle);
    // Drops the request in hand and waits for the reader thread to end (it stops at its next
    // block; it never waits for the UI thread).
    ~SelectionLoudness();
    SelectionLoudness(const SelectionLoudness&) = delete;
    SelectionLoudness& operator=(const SelectionLoudness&) = delete;

    // Measures frames [start, end) of the document's audio as it is now, in place of any earlier
    // request. Needs a document that is ready and idle, with 0 ≤ start ≤ end ≤ its frames; for
    // anything else it only drops the earlier request and answers false.
    bool Request(std::uint32_t start, std::uint32_t end);
    // Drops the request in hand: its `done` never runs.
    void Cancel();
    // A request was made whose result has not been delivered (nor dropped, nor given up because
    // the audio changed under it).
    bool Pending() const noexcept { return shared->pending != 0; }
    // Any thread: the reader is in the middle of a measurement (past the settling).
    bool Reading() const noexcept { return reading.load(); }

  private:
    // What the reader measures: the store as it was when asked, and the range.
    struct Job {
        std::uint64_t serial = 0;
        TLargeFile* store = nullptr;
        std::uint64_t generation = 0;
        std::uint16_t channels = 0;
        std::uint32_t rate = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    // Shared with the calls the reader queues for the UI thread, so that one may run after this
    // object has gone (it then delivers nothing).
    struct Shared {
        explicit Shared(Done d) : done(std::move(d)) {}
        Done done;
        std::atomic<std::uint64_t> newest{0};  // the serial of the request in hand; UI writes
        std::uint64_t pending = 0;             // UI thread only: undelivered request, 0 for none
    };

    void Run(std::stop_token stop);
    // Waits until the request in hand has stayed the newest for `settle`, and takes it; nothing
    // when it was dropped or the thread is stopping. `lock` holds `mutex`.
    std::optional<Job> TakeSettled(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // Measures `job` and queues its result for the UI thread, unless it was dropped meanwhile or
    // the audio changed under it.
    void Measure(const Job& job, std::stop_token stop);
    bool Dropped(const Job& job, const std::stop_token& stop) const;
    // The audio changed under `job`: it is no longer pending, and nothing is delivered.
    void GiveUp(const Job& job);

    Twavefile& document;
    UiQueue& ui;
    const std::chrono::milliseconds settle;
    std::shared_ptr<Shared> shared;
    std::uint64_t serial = 0;  // UI thread: the last serial handed out
    std::atomic<bool> reading{false};
    std::vector<std::int16_t> block;  // the reader's buffer, BlockFrames frames

    std::mutex mutex;
    std::condition_variable_any wake;
    std::optional<Job> job;  // guarded by `mutex`: the request waiting for the reader
    std::jthread thread;     // last: it stops and joins before the members it uses go
};

}  // namespace kestrune
