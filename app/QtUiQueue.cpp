#include "app/QtUiQueue.h"

#include <QMetaObject>
#include <atomic>
#include <exception>
#include <mutex>

#include "platform/FailureText.h"

namespace kestrune {

// Shared with the wake handler, which may still be running on a worker thread while the queue
// goes away: `target` is cleared under `mutex` before the QObject is destroyed.
struct QtUiQueue::Wake {
    std::mutex mutex;
    QtUiQueue* target = nullptr;
    std::atomic<bool> scheduled{false};
};

QtUiQueue::QtUiQueue(std::function<void(const std::string&)> onError, QObject* parent)
    : QObject(parent), onError(std::move(onError)), wake(std::make_shared<Wake>()) {
    wake->target = this;
    ui.setWakeHandler([w = wake] {
        if (w->scheduled.exchange(true)) return;
        std::lock_guard lock(w->mutex);
        // Queued by name, so that Qt allocates and frees the call itself. A functor would be
        // allocated here on the worker and read on the UI thread, handed over under Qt's own
        // lock, which ThreadSanitizer cannot see (Qt is not built for it).
        if (w->target) QMetaObject::invokeMethod(w->target, "runPending", Qt::QueuedConnection);
    });
}

QtUiQueue::~QtUiQueue() {
    ui.setWakeHandler({});
    std::lock_guard lock(wake->mutex);
    wake->target = nullptr;
}

int QtUiQueue::runPending() {
    // Cleared first: a call posted from now on schedules another run.
    wake->scheduled = false;
    int ran = 0;
    for (;;) {
        try {
            ran += ui.processPending();
            return ran;
        } catch (...) {
            ++ran;
            if (onError) onError(FailureText(std::current_exception()));
        }
    }
}

}  // namespace kestrune
