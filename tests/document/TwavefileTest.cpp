/*
 * Exercises Twavefile, a document whose operations run off the UI thread and report back through
 * the UiQueue. Results arrive as the onLoaded and onReady callbacks and as ShowError on the
 * window. The Document fixture records each callback in `log` and can adopt a stereo working file
 * as the document's audio. Each test starts an operation through TwavefileTestAccess::Run, then
 * calls WaitIdle until the queue has delivered its results, and checks the log, the window's
 * errors and the document's state. They cover requests ignored while busy, failures shown in plain
 * words, the order of the load callbacks, waiting for playback to go idle, Close, and reading the
 * header.
 */
#include "document/Twavefile.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "platform/PlaybackIdle.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using test::TestDir;

// A window that also notes whether each call arrived on the UI thread.
struct ThreadCheckingWindow : test::RecordingWindow {
    explicit ThreadCheckingWindow(UiQueue& ui) : ui(ui) {}
    void ShowError(const std::string& m) override {
        // Because of the &&, a single call made off the UI thread leaves onUiThread false for the
        // rest of the test.
        onUiThread = onUiThread && ui.isUiThread();
        RecordingWindow::ShowError(m);
    }
    UiQueue& ui;
    bool onUiThread = true;
};

class Document : public ::testing::Test {
  protected:
    Document() {
        // Both callbacks append to the same log, so a test can check which ran and in what order.
        doc.onReady = [this](Twavefile&, bool) { log.push_back("ready"); };
        doc.onLoaded = [this](Twavefile&, bool) { log.push_back("loaded"); };
    }
    // A working file in the temporary folder, adopted as the document's audio.
    std::string AdoptStereo(std::uint32_t frames) {
        const std::string path = dir.file("~1.tmp");
        // Two channels with 2 * frames samples, all of value 3, give a document of `frames`
        // frames.
        test::WriteWav(path, 2, std::vector<std::int16_t>(2 * frames, 3));
        TwavefileTestAccess::Adopt(doc, path);
        return path;
    }

    TestDir dir;
    UiQueue ui;
    ThreadCheckingWindow window{ui};
    Twavefile doc{ui, window};
    std::vector<std::string> log;
};

Event& Gate() {
    // A manual-reset event stays set until reset() is called. It is a function-local static so
    // that captureless operation lambdas can reach it.
    static Event gate(Event::Reset::Manual);
    return gate;
}

TEST_F(Document, RequestsWhileBusyAreIgnoredAndCloseDoesNothing) {
    const std::string work = AdoptStereo(100);
    Gate().reset();
    // The Copy operation blocks on the gate, which keeps the document busy while the next requests
    // arrive.
    TwavefileTestAccess::Run(doc, TOperation::Copy, [](Twavefile&) { Gate().wait(); });
    ASSERT_TRUE(doc.Busy());
    // Reverse must be dropped while Copy runs; FAIL fires if its body ever executes.
    TwavefileTestAccess::Run(doc, TOperation::Reverse, [](Twavefile&) { FAIL(); });
    doc.Close();
    EXPECT_EQ(doc.Operation(), TOperation::Copy);
    EXPECT_NE(doc.Current(), nullptr);
    EXPECT_TRUE(test::FileExists(work));
    Gate().set();
    ASSERT_TRUE(WaitIdle(ui, doc));
    // Only "ready" appears: onLoaded fires after a Load, not after a Copy.
    EXPECT_EQ(log, (std::vector<std::string>{"ready"}));
    EXPECT_TRUE(doc.Ready());
}

// A failed allocation in an edit is a failure like any other, in plain words: the edit is
// abandoned, the audio stays as it was, and the document goes on.
TEST_F(Document, AFailedAllocationSaysThereIsNotEnoughMemory) {
    AdoptStereo(100);
    TwavefileTestAccess::Run(doc, TOperation::Paste, [](Twavefile& d) {
        // The edit begins on 200 frames and then fails, yet the document must still report 100
        // frames, unmodified.
        TwavefileTestAccess::BeginEdit(d, 200);
        throw std::bad_alloc();
    });
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(window.errors,
              (std::vector<std::string>{"There is not enough memory to finish the operation."}));
    EXPECT_TRUE(doc.Ready());
    EXPECT_EQ(doc.Frames(), 100u);
    EXPECT_FALSE(doc.Modified());
    // The next edit runs normally and reports no new error, so the document was left usable.
    doc.Delete(0, 10);
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(doc.Frames(), 90u);
    EXPECT_EQ(window.errors.size(), 1u);
}

TEST_F(Document, AnErrorReachesShowErrorOnTheUiThreadAndLeavesTheDocumentNotReady) {
    AdoptStereo(100);
    TwavefileTestAccess::Run(doc, TOperation::Cut, [](Twavefile& d) {
        // An operation does not hold the store lock for its whole run: readers get in.
        EXPECT_TRUE(d.StoreLock().try_lock_shared());
        d.StoreLock().unlock_shared();
        throw std::runtime_error("Disk on fire");
    });
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Disk on fire"}));
    EXPECT_TRUE(window.onUiThread);
    // The failure cancels the window's capture exactly once.
    EXPECT_EQ(window.captureCancels, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"ready"}));
    EXPECT_EQ(doc.Progress(), 0);
}

// A callback that throws while the queue runs it: the error box shows it, the queue goes on,
// and once the document is gone the queue no longer reports to it.
TEST_F(Document, AThrowingCallbackIsShownAndTheQueueGoesOn) {
    AdoptStereo(100);
    // onReady throws while the queue runs it, and the error box must show its message.
    doc.onReady = [](Twavefile&, bool) { throw std::runtime_error("Window on fire"); };
    bool after = false;
    TwavefileTestAccess::Run(doc, TOperation::Copy, [](Twavefile&) {});
    ASSERT_TRUE(WaitIdle(ui, doc));
    // A task posted after the failure still runs, so the queue was not stopped.
    ui.post([&] { after = true; });
    ui.processPending();
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Window on fire"}));
    EXPECT_TRUE(window.onUiThread);
    EXPECT_TRUE(after);
    EXPECT_FALSE(doc.Busy());

    {
        // A second document installs the queue's callback error handler, and destroying it leaves
        // no handler installed, even though doc still exists.
        Twavefile other(ui, window);
        EXPECT_TRUE(ui.onCallbackError);
    }
    EXPECT_FALSE(ui.onCallbackError);
}

TEST_F(Document, SuccessfulLoadCallsOnLoadedBeforeOnReadyAndUnusableFileDoesNot) {
    TwavefileTestAccess::Run(doc, TOperation::Load, [](Twavefile&) {});
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(log, (std::vector<std::string>{"loaded", "ready"}));
    EXPECT_TRUE(doc.Ready());

    doc.Close();
    log.clear();
    TwavefileTestAccess::Run(doc, TOperation::Load, [](Twavefile& d) {
        // Marking the load Unusable suppresses onLoaded and leaves the document not ready.
        TwavefileTestAccess::SetReturnValue(d, CThread::Unusable);
    });
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_EQ(log, (std::vector<std::string>{"ready"}));
    EXPECT_FALSE(doc.Ready());
}

TEST_F(Document, OperationsWaitForPlaybackToBeIdle) {
    AdoptStereo(10);
    PlaybackIdle.reset();
    std::atomic<bool> ran = false;
    // The lambda captures nothing, so it reaches `ran` through this static pointer.
    static std::atomic<bool>* flag;
    flag = &ran;
    TwavefileTestAccess::Run(doc, TOperation::Invert, [](Twavefile&) { *flag = true; });
    // Processes the queue for 50 ms; with PlaybackIdle reset, the operation must not have started
    // in that time.
    ui.waitAndProcess(50ms);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(doc.Busy());
    PlaybackIdle.set();
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_TRUE(ran);
}

TEST_F(Document, CloseDeletesTheWorkingFileAndKeepsTheLength) {
    const std::string work = AdoptStereo(44100);
    EXPECT_EQ(doc.Frames(), 44100u);
    // 44100 frames at 44100 Hz give 1.0 second.
    EXPECT_DOUBLE_EQ(doc.Duration(), 1.0);
    doc.Close();
    EXPECT_FALSE(doc.Ready());
    EXPECT_EQ(doc.Current(), nullptr);
    EXPECT_FALSE(test::FileExists(work));
    EXPECT_EQ(doc.Frames(), 44100u);
    EXPECT_TRUE(doc.SourceName().empty());
    // The test folder is empty, so the working file was the only file in it and Close removed it.
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(Document, HeaderGivesFramesAndDuration) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t dataBytes;
        std::uint32_t frames;
        double duration;
    };
    for (const Case& c :
         {Case{2, 0, 0, 0.0}, Case{2, 4 * 44100, 44100, 1.0}, Case{1, 3 * 44100 + 1, 66150, 1.5}}) {
        const auto h = test::WavHeader(c.channels, c.dataBytes);
        TwavefileTestAccess::ApplyHeader(doc, h.data());
        EXPECT_EQ(doc.Frames(), c.frames);
        EXPECT_EQ(doc.Channels(), c.channels);
        EXPECT_EQ(doc.SampleRate(), 44100u);
        EXPECT_DOUBLE_EQ(doc.Duration(), c.duration);
    }
}

}  // namespace
}  // namespace kestrune
