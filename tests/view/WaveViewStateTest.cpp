// The view's state: attaching, zooming and scrolling with the scroll bar, the range kept inside
// a document that shrinks, selections handed in, playback through the player, and closing.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/playback/PlaybackSupport.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/WavFixture.h"
#include "tests/view/ViewFixture.h"

namespace kestrune::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> Ramp(std::uint16_t channels, std::uint32_t frames) {
    return Signal(channels, frames, [](std::uint32_t f, int c) {
        return static_cast<std::int16_t>((f * 7 + c * 1000) % 20000 - 10000);
    });
}

TEST_F(ViewTest, AttachingShowsTheWholeDocumentWithTheCursorAtItsStart) {
    Load(2, Ramp(2, 80000));
    EXPECT_EQ(view->firstFrame(), 0u);
    EXPECT_EQ(view->lastFrame(), 80000u);
    EXPECT_EQ(view->visibleFrames(), 80000u);
    EXPECT_EQ(view->framesPerPixel(), 100.0);
    EXPECT_EQ(scroll.maximum(), 0);
    EXPECT_EQ(scroll.pageStep(), 80000);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(view->RulerHeight(), 20);  // the offscreen screen has 96 dots per inch
    EXPECT_EQ(view->FramesToMs(44100), 1000u);
    EXPECT_EQ(view->MsToFrames(1000), 44100u);

    // Attaching raises OnCursor(0, 0) even when the cursor was elsewhere.
    view->SetCursorFrame(500);
    cursors.clear();
    view->AttachDocument(doc);
    EXPECT_EQ(cursors, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
}

TEST_F(ViewTest, AnEmptyDocumentAttachesWithAnEmptyRange) {
    Load(1, {});
    EXPECT_EQ(view->lastFrame(), 0u);
    EXPECT_EQ(scroll.maximum(), 0);
    EXPECT_EQ(scroll.pageStep(), 0);
    view->ZoomOut();
    view->ZoomIn();
    Press(100);
    Release(300);
    Key(Qt::Key_Right);
    EXPECT_EQ(view->cursorFrame(), 0u);
    EXPECT_EQ(view->lastFrame(), 0u);
}

TEST_F(ViewTest, ZoomStepsAroundTheCursorAndMovesTheScrollBar) {
    Load(1, Ramp(1, 100000));
    view->SetCursorFrame(50000);
    view->ZoomIn();
    EXPECT_EQ(view->visibleFrames(), 66667u);
    EXPECT_EQ(view->firstFrame(), 50000u - 33333u);
    EXPECT_EQ(view->lastFrame(), view->firstFrame() + 66667u);
    EXPECT_EQ(scroll.value(), static_cast<int>(view->firstFrame()));
    EXPECT_EQ(scroll.pageStep(), 66667);
    EXPECT_EQ(scroll.maximum(), 100000 - 66667);
    EXPECT_EQ(scroll.singleStep(), 83 * 5);  // 66667 / 800 = 83 frames per pixel

    // The cursor at the end keeps the range at the end; ZoomOut never shows more than there is.
    view->SetCursorFrame(99999);
    view->ZoomIn();
    EXPECT_EQ(view->lastFrame(), 100000u);
    for (int i = 0; i < 5; ++i) view->ZoomOut();
    EXPECT_EQ(view->firstFrame(), 0u);
    EXPECT_EQ(view->visibleFrames(), 100000u);

    // Down to the smallest range: 16 becomes 11, and 11 stays.
    view->SetCursorFrame(10);
    ShowRange(0, 16);
    view->ZoomIn();
    EXPECT_EQ(view->visibleFrames(), 11u);
    EXPECT_EQ(view->firstFrame(), 5u);  // centred on the cursor
    view->ZoomIn();
    EXPECT_EQ(view->visibleFrames(), 11u);
    view->ZoomOut();
    EXPECT_EQ(view->visibleFrames(), 16u);  // 16.5, ties to even

    view->ZoomFull();
    EXPECT_EQ(view->visibleFrames(), 100000u);
    EXPECT_EQ(scroll.singleStep(), 250);  // 2 × 100000 / 800

    Load(1, Ramp(1, 300));  // shorter than half the width: no arrow step at all
    view->ZoomFull();
    EXPECT_EQ(scroll.singleStep(), 0);
}

TEST_F(ViewTest, TheScrollBarMovesTheRangeAndStopsAtTheEnd) {
    Load(1, Ramp(1, 100000));
    ShowRange(0, 8000);
    scroll.setValue(30000);
    EXPECT_EQ(view->firstFrame(), 30000u);
    EXPECT_EQ(view->lastFrame(), 38000u);
    scroll.setValue(scroll.maximum());
    EXPECT_EQ(view->lastFrame(), 100000u);
    EXPECT_EQ(view->visibleFrames(), 8000u);
}

TEST_F(ViewTest, TheRangeStaysInsideADocumentThatShrinks) {
    Load(1, Ramp(1, 100000));
    // A cut longer than the visible span: the rest of the document shows.
    ShowRange(50000, 60000);
    doc.Delete(20000, 60000);
    view->RangeShrank(40000);
    EXPECT_LE(view->firstFrame(), view->lastFrame());
    ASSERT_TRUE(WaitIdle(ui, doc));
    view->Repaint();
    EXPECT_EQ(view->firstFrame(), 0u);
    EXPECT_EQ(view->lastFrame(), 60000u);

    // A shorter cut keeps the start and loses its length at the end.
    ShowRange(10000, 50000);
    view->RangeShrank(1000);
    EXPECT_EQ(view->firstFrame(), 10000u);
    EXPECT_EQ(view->lastFrame(), 49000u);

    // Undo and redo after scrolling to the end: the range never lies past the document.
    doc.Undo();
    ASSERT_TRUE(WaitIdle(ui, doc));
    ShowRange(90000, 100000);
    doc.Redo();
    ASSERT_TRUE(WaitIdle(ui, doc));
    view->Repaint();
    EXPECT_LE(view->firstFrame(), view->lastFrame());
    EXPECT_LE(view->lastFrame(), doc.Frames());
    EXPECT_EQ(view->visibleFrames(), view->lastFrame() - view->firstFrame());
    EXPECT_LE(scroll.maximum(), static_cast<int>(doc.Frames()));
}

TEST_F(ViewTest, SelectionsHandedInAreOrderedAndClamped) {
    Load(2, Ramp(2, 44100));
    view->SetSelection(30000, 10000, true);
    EXPECT_EQ(view->selStart(), 10000u);
    EXPECT_EQ(view->selEnd(), 30000u);
    view->SetSelection(40000, 90000, true);
    EXPECT_EQ(view->selEnd(), 44100u);
    view->SetSelectionMs(500, 250, false);
    EXPECT_EQ(view->selStart(), 11025u);
    EXPECT_EQ(view->selEnd(), 22050u);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_TRUE(selects.empty());  // no event for selections handed in
}

TEST_F(ViewTest, PlayOpensTheSelectionOrTheRestAndTheCursorFollows) {
    Load(2, Ramp(2, 44100));
    const TWaveFormatEx f = TWaveView::MakeWaveFormat(44100, 2, 16);
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
    view->SetSelection(1000, 3000, true);
    view->Play();
    EXPECT_EQ(view->playStartFrame(), 1000u);
    EXPECT_EQ(view->player().Length(), (3000 - 1000) * 2 * 2);
    view->PlayerPosition(400);
    EXPECT_EQ(view->cursorFrame(), 1100u);
    view->Stop();
    EXPECT_EQ(view->playStartFrame(), 0u);

    view->SetSelection(3000, 1000, false);
    view->SetCursorFrame(40000);
    view->Play();
    EXPECT_EQ(view->playStartFrame(), 40000u);
    EXPECT_EQ(view->player().Length(), 4100 * 2 * 2);
    if (view->player().HasDevice()) {
        EXPECT_TRUE(view->player().Playing());
        ASSERT_TRUE(PumpUntil(
            ui, [&] { return !view->player().Playing(); }, 10s));
        EXPECT_EQ(statuses.back(), false);
        EXPECT_EQ(view->cursorFrame(), 44100u);  // the end of the range
    }
}

TEST_F(ViewTest, ClosingStopsPlaybackAndClosesWhateverTheChangesButNotWhileBusy) {
    // The question about unsaved changes is the window's: the view closes what it is told to.
    Load(1, Ramp(1, 44100));
    doc.Delete(0, 100);
    ASSERT_TRUE(WaitIdle(ui, doc));
    ASSERT_TRUE(doc.Modified());
    view->SetSelection(10, 20, true);
    view->Play();
    EXPECT_TRUE(view->CloseDocument());
    EXPECT_FALSE(view->player().Playing());
    EXPECT_FALSE(doc.Ready());
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(scroll.maximum(), 0);
    EXPECT_TRUE(view->CloseDocument());  // nothing there: nothing to do

    Load(1, Ramp(1, 300000));
    doc.Reverse();
    ASSERT_TRUE(doc.Busy());
    EXPECT_FALSE(view->CloseDocument());
    ASSERT_TRUE(WaitIdle(ui, doc));
    EXPECT_TRUE(doc.Ready());
}

}  // namespace
}  // namespace kestrune::test
