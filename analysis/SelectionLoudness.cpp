/*
 * Measures the loudness of a frame range of the document on a worker thread and posts the result
 * through the UI queue. Request and Cancel set the newest serial and the single waiting job under
 * the mutex. Run takes a job only once it has stood unreplaced for `settle`. Measure then reads it
 * block by block, and drops out when the serial is superseded, the store changes or stop is
 * requested. A result is checked against the serial again inside the posted call before `done`
 * runs.
 */
#include "analysis/SelectionLoudness.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <shared_mutex>
#include <utility>

#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "platform/UiQueue.h"

namespace kestrune {

SelectionLoudness::SelectionLoudness(Twavefile& document, UiQueue& ui, Done done,
                                     std::chrono::milliseconds settle)
    : document(document),
      ui(ui),
      settle(settle),
      shared(std::make_shared<Shared>(std::move(done))),
      block(std::size_t{BlockFrames} * 2) {
    // Started in the body, so every member initialised above exists before Run can touch it.
    thread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

SelectionLoudness::~SelectionLoudness() {
    // Cancel first, so a Measure in progress sees a newer serial and leaves at its next block;
    // join then waits for it.
    Cancel();
    thread.request_stop();
    if (thread.joinable()) thread.join();
}

bool SelectionLoudness::Request(std::uint32_t start, std::uint32_t end) {
    Cancel();
    TLargeFile* store = document.Current();
    const std::uint16_t channels = document.Channels();
    if (!document.Ready() || document.Busy() || store == nullptr || channels == 0 || channels > 2 ||
        document.SampleRate() == 0 || start > end)
        return false;
    // Frames past the store's samples do not exist.
    if (end > std::min<std::uint64_t>(document.Frames(), store->sampleCount() / channels))
        return false;
    Job next;
    next.serial = ++serial;
    next.store = store;
    next.generation = document.StoreGeneration();
    next.channels = channels;
    next.rate = document.SampleRate();
    next.start = start;
    next.end = end;
    // A result is delivered only while both newest and pending still equal its serial.
    shared->newest = next.serial;
    shared->pending = next.serial;
    {
        std::lock_guard lock(mutex);
        job = next;
    }
    wake.notify_all();
    return true;
}

void SelectionLoudness::Cancel() {
    // A serial no request carries: the reader stops at its next block, and a result already
    // queued finds itself stale.
    shared->newest = ++serial;
    shared->pending = 0;
    {
        std::lock_guard lock(mutex);
        job.reset();
    }
    wake.notify_all();
}

void SelectionLoudness::Run(std::stop_token stop) {
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        const std::optional<Job> taken = TakeSettled(lock, stop);
        if (!taken) continue;
        lock.unlock();
        Measure(*taken, stop);
        lock.lock();
    }
}

std::optional<SelectionLoudness::Job> SelectionLoudness::TakeSettled(
    std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    // False only when stop is requested before any job arrives.
    if (!wake.wait(lock, stop, [this] { return job.has_value(); })) return std::nullopt;
    // Each newer request starts the wait again; one that stays for `settle` is taken.
    for (;;) {
        const std::uint64_t waiting = job->serial;
        const bool replaced =
            wake.wait_for(lock, stop, settle, [&] { return !job || job->serial != waiting; });
        // No job means Cancel emptied it; Run goes back to waiting.
        if (stop.stop_requested() || !job) return std::nullopt;
        if (!replaced) break;
    }
    std::optional<Job> taken = std::exchange(job, std::nullopt);
    return taken;
}

bool SelectionLoudness::Dropped(const Job& j, const std::stop_token& stop) const {
    return stop.stop_requested() || shared->newest.load() != j.serial;
}

void SelectionLoudness::GiveUp(const Job& j) {
    // Clears pending only if no newer request has set it meanwhile.
    ui.post([shared = shared, serial = j.serial] {
        if (shared->pending == serial) shared->pending = 0;
    });
}

void SelectionLoudness::Measure(const Job& j, std::stop_token stop) {
    reading = true;
    Measured measured;
    measured.start = j.start;
    measured.end = j.end;
    try {
        LoudnessMeter meter(j.channels, j.rate);
        for (std::uint32_t f = j.start; f < j.end;) {
            if (Dropped(j, stop)) {
                reading = false;
                return;
            }
            const std::uint32_t n = std::min(BlockFrames, j.end - f);
            {
                // The check and the read happen under one shared lock, so the store checked is the
                // store read.
                std::shared_lock storeLock(document.StoreLock());
                // Replaced or released (an edit, Undo, Close): the one who changed it asks again.
                if (document.Current() != j.store || document.StoreGeneration() != j.generation) {
                    reading = false;
                    GiveUp(j);
                    return;
                }
                // The last index is inclusive: frames f … f + n − 1 of c interleaved channels are
                // samples f·c … (f + n)·c − 1. For example, f = 0, n = 4 in stereo reads samples 0
                // … 7.
                j.store->readblock(block.data(), f * j.channels, (f + n) * j.channels - 1);
            }
            meter.Add(block.data(), n);
            f += n;
        }
        measured.loudness = meter.Result();
    } catch (const std::exception& e) {
        // A failure is delivered like a result: both loudness values at −infinity, with the error
        // text.
        const double none = -std::numeric_limits<double>::infinity();
        measured.loudness = {none, none};
        measured.error = e.what();
    }
    reading = false;
    // Nothing is posted for a superseded job; pending then belongs to the newer request.
    if (Dropped(j, stop)) return;
    ui.post([shared = shared, serial = j.serial, measured = std::move(measured)] {
        // Checked again here: a newer request may have come while this call was queued.
        if (shared->newest.load() != serial || shared->pending != serial) return;
        shared->pending = 0;
        if (shared->done) shared->done(measured);
    });
}

}  // namespace kestrune
