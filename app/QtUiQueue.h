#pragma once

// The UI-thread hand-off over Qt's event loop: the engine's UiQueue, whose calls are run by the
// Qt event loop of the thread that creates this object. A call queued from any thread schedules
// one queued invocation of processPending; repeated posts before it runs share it.
//
// A call that throws is reported to `onError` (the window shows the text in the error message
// box) and the remaining calls still run: no exception leaves the event loop.
//
// A thread blocked in `invoke` while the UI thread waits for it is released exactly as with the
// plain queue: the waiting UI code pumps `queue()` (UiQueue::joinPumping, Twavefile's
// destructor).

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/UiQueue.h"

namespace kestrune {

class QtUiQueue : public QObject {
    Q_OBJECT

  public:
    // UI thread. `onError` receives the message of a queued call's exception.
    explicit QtUiQueue(std::function<void(const std::string&)> onError, QObject* parent = nullptr);
    // UI thread. After it returns, no thread schedules anything on this object any more.
    ~QtUiQueue() override;
    QtUiQueue(const QtUiQueue&) = delete;
    QtUiQueue& operator=(const QtUiQueue&) = delete;

    UiQueue& queue() noexcept { return ui; }

    // UI thread (invokable: the wake handler queues it by name). Runs what is queued now,
    // reporting exceptions; returns how many calls ran.
    Q_INVOKABLE int runPending();

  private:
    struct Wake;

    UiQueue ui;
    std::function<void(const std::string&)> onError;
    std::shared_ptr<Wake> wake;
};

}  // namespace kestrune
