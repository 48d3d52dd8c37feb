/*
 * Runs one ChorusFinder on a jthread and hands its suggestion or error back through the UI queue.
 * A Shared block, held by this object, the thread and the queued call, carries the progress and
 * the cancelled and ended flags, so whichever of them outlives the others still finds it.
 */
#include "app/ChorusSuggest.h"

#include <exception>
#include <utility>

#include "platform/UiQueue.h"

namespace kestrune {

ChorusSuggest::ChorusSuggest(UiQueue& ui) : ui(ui) {}

ChorusSuggest::~ChorusSuggest() {
    Cancel();
    if (thread.joinable()) thread.join();
}

void ChorusSuggest::Start(Twavefile& document, double maxSeconds, Done done) {
    if (Running()) return;
    // Running() is false but the thread is joinable: the last result was already posted, so the
    // thread is only returning and the join is short.
    if (thread.joinable()) thread.join();  // the last one has ended: its thread is finishing
    auto shared = std::make_shared<Shared>();
    // Made here, on the UI thread, while the document is idle: it takes the store as it is.
    auto finder = std::make_unique<ChorusFinder>(
        document, maxSeconds, [shared](int percent) { shared->progress = percent; });
    state = shared;
    UiQueue& queue = ui;
    thread = std::jthread([shared, finder = std::move(finder), done = std::move(done),
                           &queue](std::stop_token stop) mutable {
        std::optional<ChorusSuggestion> suggestion;
        std::string error;
        try {
            suggestion = finder->Find(stop);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The finder is released on the worker before posting, so it is gone before `done` runs.
        finder.reset();
        queue.post([shared, suggestion = std::move(suggestion), error = std::move(error),
                    done = std::move(done)] {
            // Cancel may come after the post: checked again here on the UI thread.
            if (shared->cancelled) return;
            shared->ended = true;
            // A stop that left Find with no suggestion and no error delivers nothing, yet still
            // ends.
            if (suggestion || !error.empty()) done(suggestion, error);
        });
    });
}

void ChorusSuggest::Cancel() {
    if (!state) return;
    state->cancelled = true;
    state->ended = true;
    thread.request_stop();
}

}  // namespace kestrune
