/*
 * Exercises a queue that carries calls from worker threads to the thread that owns it, here the
 * test's own thread. post only enqueues, while invoke blocks its caller until the owning thread
 * has run the call. The owning thread runs queued calls only when it pumps, through
 * processPending, waitAndProcess or joinPumping. The tests pin the order of posted calls, where
 * exceptions go, and the wake handler that post triggers.
 */
#include "platform/UiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(UiQueue, PostedCallsRunOnTheUiThreadInOrder) {
    UiQueue ui;
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            ui.post([&, i] {
                EXPECT_TRUE(ui.isUiThread());
                order.push_back(i);
            });
    });
    worker.join();
    // Posting only queues, so nothing has run even though the worker has finished.
    EXPECT_TRUE(order.empty());
    // processPending returns how many calls it ran: three here, in posting order.
    EXPECT_EQ(ui.processPending(), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(UiQueue, InvokeWaitsForTheUiThreadAndCarriesExceptions) {
    UiQueue ui;
    bool ran = false;
    bool threw = false;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ui.invoke([&] { ran = true; });
        try {
            // The exception thrown on the UI thread comes back out of invoke in the worker, with
            // its message intact.
            ui.invoke([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            threw = std::string(e.what()) == "boom";
        }
        done = true;
    });
    while (!done) ui.waitAndProcess(10ms);
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(threw);
}

// A posted call that throws is reported, and the calls behind it still run; an invoked one's
// exception stays with its caller. Without a handler the exception leaves processPending and
// the rest waits for the next pass.
TEST(UiQueue, AThrowingPostedCallIsReportedAndTheQueueGoesOn) {
    UiQueue ui;
    std::vector<std::string> reported;
    std::vector<int> ran;
    ui.onCallbackError = [&](const std::string& m) { reported.push_back(m); };
    ui.post([] { throw std::runtime_error("boom"); });
    ui.post([&] { ran.push_back(1); });
    ui.post([] { throw 42; });
    ui.post([&] { ran.push_back(2); });
    // All four calls count as run, including the two that threw. A thrown int carries no message,
    // so the handler receives "Unknown error" for it.
    EXPECT_EQ(ui.processPending(), 4);
    EXPECT_EQ(reported, (std::vector<std::string>{"boom", "Unknown error"}));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    bool threw = false;
    std::thread worker([&] {
        try {
            ui.invoke([] { throw std::runtime_error("mine"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    // joinPumping keeps running queued calls while it waits for the worker, so the blocked invoke
    // completes and the thread can be joined.
    ui.joinPumping(worker);
    EXPECT_TRUE(threw);
    // The invoked call's exception went to its caller, not to onCallbackError, so the count stays
    // at two.
    EXPECT_EQ(reported.size(), 2u);

    ui.onCallbackError = nullptr;
    ui.post([] { throw std::runtime_error("unhandled"); });
    ui.post([&] { ran.push_back(3); });
    // With no handler, the first call's exception escapes processPending and leaves the second
    // call queued.
    EXPECT_THROW(ui.processPending(), std::runtime_error);
    // The next pass runs only the call that was left behind.
    EXPECT_EQ(ui.processPending(), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(UiQueue, InvokeOnTheUiThreadRunsAtOnce) {
    UiQueue ui;
    int n = 0;
    // Called from the queue's own thread, invoke runs the call directly instead of queueing it and
    // waiting on itself.
    ui.invoke([&] { ++n; });
    EXPECT_EQ(n, 1);
}

TEST(UiQueue, JoinPumpingReleasesAThreadBlockedInInvoke) {
    UiQueue ui;
    int calls = 0;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) ui.invoke([&] { ++calls; });
    });
    ui.joinPumping(worker);
    // Not joinable means joinPumping has joined the thread.
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(calls, 5);
}

TEST(UiQueue, WakeHandlerFiresOnPost) {
    UiQueue ui;
    std::atomic<int> wakes = 0;
    ui.setWakeHandler([&] { ++wakes; });
    std::thread([&] { ui.post([] {}); }).join();
    // One post from another thread gives exactly one wake.
    EXPECT_EQ(wakes, 1);
    // Runs the posted empty call, leaving nothing queued.
    ui.processPending();
}

}  // namespace
}  // namespace kestrune
