// SIGTERM reaches the event loop through TermSignal, and the signal's disposition is put back
// when it goes.
#include "app/TermSignal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>

namespace kestrune {
namespace {

TEST(TermSignal, RunsItsCallbackFromTheEventLoopAndRestoresTheDisposition) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before), 0);
    {
        int calls = 0;
        const TermSignal term([&calls] { ++calls; });
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(calls, 0) << "not from inside the signal handler";
        EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 1; }, 5000));
        // Two signals before the loop runs: the callback runs at least once more.
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls >= 2; }, 5000));
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace kestrune
