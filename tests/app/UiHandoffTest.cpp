/*
 * Checks QtUiQueue, which passes calls from worker threads to the thread running Qt's event loop.
 * Posted calls run in order from that loop, and an exception from one goes to the error callback
 * given at construction. invoke holds the worker until its call has run on the UI thread, then
 * rethrows that call's exception in the worker. joinPumping lets the UI thread wait for a worker
 * that is itself inside invoke without deadlocking.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/QtUiQueue.h"

namespace kestrune {
namespace {

TEST(QtUiQueue, QueuedCallsRunFromTheEventLoopAndTheirExceptionsAreShown) {
    std::vector<std::string> errors;
    QtUiQueue queue([&](const std::string& m) { errors.push_back(m); });
    std::vector<int> ran;
    std::thread worker([&] {
        queue.queue().post([&] { ran.push_back(1); });
        queue.queue().post([] { throw std::runtime_error("Disk full"); });
        queue.queue().post([&] { ran.push_back(2); });
    });
    worker.join();
    // After the join, all three calls are queued but none has run, because the main thread has not
    // yet returned to the event loop.
    EXPECT_TRUE(ran.empty());
    // Nothing pumps the queue by hand: Qt's event loop runs the calls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // The throwing call does not stop the call queued after it from running.
    EXPECT_EQ(errors, std::vector<std::string>{"Disk full"});
}

TEST(QtUiQueue, InvokeFromAWorkerRunsOnTheUiThreadAndCarriesItsException) {
    QtUiQueue queue([](const std::string&) {});
    std::atomic<bool> done = false;
    bool onUi = false;
    std::string caught;
    std::thread worker([&] {
        queue.queue().invoke([&] { onUi = queue.queue().isUiThread(); });
        try {
            queue.queue().invoke([] { throw std::runtime_error("No clipboard"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    // qWaitFor spins the event loop that runs both invokes; joining before that would leave the
    // worker waiting inside invoke.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(onUi);
    EXPECT_EQ(caught, "No clipboard");
}

TEST(QtUiQueue, AUiThreadWaitingForAWorkerReleasesItsInvoke) {
    QtUiQueue queue([](const std::string&) {});
    int calls = 0;
    std::thread worker([&] { queue.queue().invoke([&] { ++calls; }); });
    // The UI thread waits for the worker without returning to the event loop.
    queue.queue().joinPumping(worker);
    // The call ran exactly once by the time joinPumping returned.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrune
