/*
 * Runs SnapSelection or TrimSilence on a jthread and posts the new edges, or the error, to the UI
 * queue. Start checks the document and clamps the range on the UI thread, and keeps the store
 * pointer and its generation. The thread compares both again under the shared StoreLock before
 * reading. Cancel only sets shared flags: the queued call drops the result, and TrimSilence
 * watches the cancelled flag to stop scanning.
 */
#include "app/EdgeCleaner.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "document/CleanEdges.h"
#include "document/TLargeFile.h"
#include "document/Twavefile.h"
#include "platform/UiQueue.h"

namespace kestrune {

EdgeCleaner::EdgeCleaner(UiQueue& ui) : ui(ui) {}

EdgeCleaner::~EdgeCleaner() {
    Cancel();
    if (thread.joinable()) thread.join();
}

void EdgeCleaner::Start(Twavefile& document, TWork work, std::uint32_t start, std::uint32_t end,
                        Done done) {
    // Drop the previous result and end its thread before `state` and `thread` are replaced.
    Cancel();
    if (thread.joinable()) thread.join();
    // Taken here, on the UI thread, while the document is idle: the store as it is now.
    const TLargeFile* store = document.Current();
    const std::uint32_t channels = document.Channels();
    const std::uint32_t rate = document.SampleRate();
    if (!document.Ready() || document.Busy() || store == nullptr || channels == 0 || rate == 0)
        throw std::logic_error("There is no audio to work on.");
    const std::uint64_t generation = document.StoreGeneration();
    // Frames past the store's samples do not exist.
    const auto frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(document.Frames(), store->sampleCount() / channels));
    end = std::min(end, frames);
    start = std::min(start, end);

    auto shared = std::make_shared<Shared>();
    state = shared;
    UiQueue& queue = ui;
    thread = std::jthread([shared, &document, store, generation, channels, rate, frames, work,
                           start, end, done = std::move(done), &queue]() mutable {
        std::optional<std::pair<std::uint32_t, std::uint32_t>> edges;
        std::string error;
        try {
            std::shared_lock lock(document.StoreLock());
            // An edit may have replaced the audio since Start: these edges would not be its.
            if (document.Current() == store && document.StoreGeneration() == generation) {
                edges = work == TWork::Snap
                            ? SnapSelection(*store, channels, rate, frames, start, end)
                            : TrimSilence(*store, channels, rate, start, end, &shared->cancelled);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        queue.post([shared, edges, error = std::move(error), done = std::move(done)] {
            if (shared->cancelled) return;
            shared->ended = true;
            done(edges, error);
        });
    });
}

void EdgeCleaner::Cancel() {
    if (!state) return;
    state->cancelled = true;
    state->ended = true;
}

}  // namespace kestrune
