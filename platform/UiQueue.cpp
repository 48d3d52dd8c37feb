/*
 * Runs calls on the thread that constructed the queue: other threads post them, and that thread
 * drains them with processPending or waitAndProcess. invoke adds a blocking round trip that
 * carries an exception back to the caller. joinPumping keeps draining while it waits for a worker
 * thread that may itself be invoking.
 */
#include "platform/UiQueue.h"

#include <exception>

#include "platform/FailureText.h"

namespace kestrune {

UiQueue::UiQueue() : uiThread_(std::this_thread::get_id()) {}

UiQueue::~UiQueue() = default;

void UiQueue::post(std::function<void()> call) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        // The wake handler is copied under the lock and called after it, so the handler may reach
        // the queue itself without deadlock.
        wake = wake_;
    }
    arrived_.notify_all();
    if (wake) wake();
}

void UiQueue::invoke(const std::function<void()>& call) {
    // On the UI thread the call runs directly, because posting and waiting would block the only
    // thread that drains the queue.
    if (isUiThread()) {
        call();
        return;
    }
    // The UI thread moves an exception into `error` under the lock and keeps no reference to
    // it, so the caller alone owns (and finally destroys) it.
    std::mutex m;
    std::condition_variable ran;
    bool done = false;
    std::exception_ptr error;
    post([&] {
        std::exception_ptr caught;
        try {
            call();
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard lock(m);
        error = std::move(caught);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(m);
    // The locals captured by reference stay alive until the posted call has set done under m.
    ran.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(std::move(error));
}

int UiQueue::processPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) return ran;
            // Each call is taken out under the lock and run outside it, so a call may post further
            // calls, which this loop then runs too.
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        ++ran;
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) continue;
        // Without onCallbackError the exception leaves processPending, and calls still queued wait
        // for the next drain.
        if (!onCallbackError) std::rethrow_exception(error);
        onCallbackError(FailureText(error));
    }
}

int UiQueue::waitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [this] { return !calls_.empty(); });
    }
    return processPending();
}

void UiQueue::joinPumping(std::thread& thread) {
    if (!thread.joinable()) return;
    // The thread signals its end through a posted no-op, so the wait below wakes for it too.
    std::mutex m;
    bool ended = false;
    std::thread watcher([&] {
        thread.join();
        {
            std::lock_guard lock(m);
            ended = true;
        }
        // The posted no-op wakes the waitAndProcess below at once rather than after its 50 ms
        // timeout.
        post([] {});
    });
    for (;;) {
        {
            std::lock_guard lock(m);
            if (ended) break;
        }
        waitAndProcess(std::chrono::milliseconds(50));
    }
    watcher.join();
    // Runs whatever the thread posted just before it ended.
    processPending();
}

void UiQueue::setWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

}  // namespace kestrune
