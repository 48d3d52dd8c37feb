// Pointer and key input: click, drag with its tint strips, edge grabs, double click, the cursor
// keys, and a press during playback.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>

#include "tests/view/ViewFixture.h"

namespace kestrune::test {
namespace {

using namespace std::chrono_literals;
constexpr int R = 20;

std::vector<std::int16_t> Tone(std::uint16_t channels, std::uint32_t frames) {
    return Signal(channels, frames, [](std::uint32_t f, int) {
        return static_cast<std::int16_t>((f % 100) * 300 - 15000);
    });
}

class InputTest : public ViewTest {
  protected:
    // 80000 stereo frames over 800 columns: 100 frames per pixel from frame 0.
    void SetUp() override { Load(2, Tone(2, 80000)); }
    SelectReport Selected(std::uint32_t a, std::uint32_t b) const {
        return {a, b, view->FramesToMs(a), view->FramesToMs(b), true};
    }
    static constexpr SelectReport None{0, 0, 0, 0, false};
    bool TintedAt(int x) const {
        return Composite(x, 100) == Tinted(Base(x, 100), view->colors.selectionColor);
    }
};

TEST_F(InputTest, AClickPlacesTheCursorAndLeavesNoSelection) {
    Press(123);
    Release(123);
    EXPECT_EQ(view->cursorFrame(), 12300u);
    EXPECT_EQ(view->cursorMs(), view->FramesToMs(12300));
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(selects, (std::vector<SelectReport>{None, None}));  // at the press and the release
    EXPECT_EQ(cursors.back(), (std::pair<std::uint32_t, std::uint32_t>{12300, 279}));
}

TEST_F(InputTest, ADragSelectsTintsAndReportsOnceAtTheRelease) {
    Press(100);
    for (int x = 110; x <= 300; x += 10) Move(x);
    EXPECT_EQ(selects, std::vector<SelectReport>{None}) << "only the press reports during a drag";
    EXPECT_EQ(view->cursorFrame(), 30000u);
    EXPECT_TRUE(TintedAt(100) && TintedAt(299));
    EXPECT_FALSE(TintedAt(99) || TintedAt(300));
    Release(300);
    EXPECT_EQ(selects.back(), Selected(10000, 30000));
    EXPECT_EQ(selects.size(), 2u);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_EQ(view->cursorFrame(), 30000u);

    // Back left past the anchor: the bounds stay ordered, the strips follow.
    Press(40);  // a new selection elsewhere
    Release(40);
    selects.clear();
    Press(100);
    Move(200);
    Move(50);
    EXPECT_TRUE(TintedAt(51) && TintedAt(99));  // the cursor mark stands at 50
    EXPECT_FALSE(TintedAt(49) || TintedAt(100) || TintedAt(150));
    Release(50);
    EXPECT_EQ(selects.back(), Selected(5000, 10000));
    EXPECT_EQ(view->selStart(), 5000u);
    EXPECT_EQ(view->selEnd(), 10000u);
}

TEST_F(InputTest, DraggingPastTheEdgesStopsThere) {
    Press(790);
    Move(5000);
    Release(5000);
    EXPECT_EQ(selects.back(), Selected(79000, 80000));
    Press(10);
    Move(-300);
    Release(-300);
    EXPECT_EQ(selects.back(), Selected(0, 1000));
    EXPECT_EQ(view->firstFrame(), 0u) << "a drag never scrolls";
}

TEST_F(InputTest, APressNearAnEdgeGrabsIt) {
    const struct {
        int press;
        bool grabs;
        std::uint32_t cursor;  // where the press puts the cursor
    } cases[] = {
        {103, true, 10000},                        // start edge at 100: moved onto it
        {97, true, 10000},   {104, false, 10400},  // just outside the zone: a new selection
        {96, false, 9600},   {297, true, 30000},   // stop edge at 300
        {304, false, 30400},
    };
    for (const auto& c : cases) {
        view->SetSelection(10000, 30000, true);
        selects.clear();
        Press(c.press);
        EXPECT_EQ(view->cursorFrame(), c.cursor) << c.press;
        EXPECT_EQ(selects.empty(), c.grabs) << c.press;
        Move(200);
        Release(200);
        const SelectReport expected =
            !c.grabs        ? Selected(std::min(20000u, c.cursor), std::max(20000u, c.cursor))
            : c.press < 200 ? Selected(20000, 30000)
                            : Selected(10000, 20000);
        EXPECT_EQ(selects.back(), expected) << c.press;
    }
    // Dragging the start edge across the stop edge swaps their roles.
    view->SetSelection(10000, 30000, true);
    Press(100);
    Move(500);
    Release(500);
    EXPECT_EQ(selects.back(), Selected(30000, 50000));
}

TEST_F(InputTest, ZoomedInTheMovingEdgeSnapsToFrames) {
    view->SetRange(1000, 1200);  // 0.25 frames per pixel: a frame every 4 pixels
    Press(0);
    Move(9);  // frame Round(2.25) = 2 → pixel 8
    EXPECT_TRUE(TintedAt(7));
    EXPECT_FALSE(TintedAt(8));
    Move(11);  // frame Round(2.75) = 3 → pixel 12
    EXPECT_TRUE(TintedAt(11));
    EXPECT_FALSE(TintedAt(12));
    Release(11);
    EXPECT_EQ(selects.back(), Selected(1000, 1003));
}

TEST_F(InputTest, ADoubleClickSelectsTheWholeDocument) {
    DoubleClick(200);
    EXPECT_EQ(selects.back(), Selected(0, 80000));
    EXPECT_EQ(selects.back().stopms, 1814u);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_EQ(view->selEnd(), 80000u);
    EXPECT_EQ(view->cursorFrame(), 20000u);
    EXPECT_TRUE(TintedAt(0) && TintedAt(799));
}

TEST_F(InputTest, CursorKeysStepByTheZoom) {
    const struct {
        std::uint32_t first, last;  // visible range
        std::uint32_t from;
        int key;
        std::uint32_t to;
    } cases[] = {
        {0, 80000, 5000, Qt::Key_Left, 4900},  // 100 frames per pixel
        {0, 80000, 50, Qt::Key_Left, 0},       // not below 0
        {0, 80000, 5000, Qt::Key_Right, 5100},
        {0, 80000, 79950, Qt::Key_Right, 80000},  // not past the end
        {0, 80000, 80000, Qt::Key_Right, 80000},
        {0, 240, 100, Qt::Key_Left, 99},  // 0.3 frames per pixel: one frame
        {0, 240, 100, Qt::Key_Right, 101},
        {0, 80000, 5000, Qt::Key_Home, 0},
        {0, 80000, 5000, Qt::Key_End, 80000},
        {0, 80000, 5000, Qt::Key_A, 5000},  // other keys move nothing
        {0, 80000, 5000, Qt::Key_Up, 5000},
    };
    for (const auto& c : cases) {
        view->SetRange(c.first, c.last);
        view->SetCursorFrame(c.from);
        cursors.clear();
        Key(c.key);
        EXPECT_EQ(view->cursorFrame(), c.to) << c.from << " key " << c.key;
        ASSERT_EQ(cursors.size(), 1u) << "every key reports the cursor";
        EXPECT_EQ(cursors[0],
                  (std::pair<std::uint32_t, std::uint32_t>{c.to, view->FramesToMs(c.to)}));
    }
    // End puts the cursor at the length, where no mark is drawn.
    Key(Qt::Key_End);
    EXPECT_TRUE(CursorColumns(R + 10).empty());

    // The arrow keys are the view's own, ahead of the window's shortcuts.
    QKeyEvent overrideLeft(QEvent::ShortcutOverride, Qt::Key_Left, Qt::NoModifier);
    overrideLeft.ignore();
    QApplication::sendEvent(view.get(), &overrideLeft);
    EXPECT_TRUE(overrideLeft.isAccepted());
    QKeyEvent overrideSpace(QEvent::ShortcutOverride, Qt::Key_Space, Qt::NoModifier);
    overrideSpace.ignore();
    QApplication::sendEvent(view.get(), &overrideSpace);
    EXPECT_FALSE(overrideSpace.isAccepted());
}

TEST_F(InputTest, ThePlatformEventsReachTheWindowFirst) {
    std::vector<std::string> order;
    QObject::connect(view.get(), &TWaveView::mouseDown, [&] { order.push_back("base down"); });
    QObject::connect(view.get(), &TWaveView::keyDown, [&] { order.push_back("base key"); });
    view->OnCursor = [&](TWaveView&, std::uint32_t, std::uint32_t) { order.push_back("cursor"); };
    Press(10);
    Release(10);
    Key(Qt::Key_Home);
    EXPECT_EQ(order, (std::vector<std::string>{"base down", "cursor", "base key", "cursor"}));
}

TEST_F(InputTest, APressDuringPlaybackRestartsIt) {
    if (!view->player().HasDevice()) GTEST_SKIP() << view->SoundError();
    view->SetCursorFrame(1000);
    view->Play();
    ASSERT_TRUE(view->player().Playing());
    statuses.clear();
    Press(300);
    EXPECT_TRUE(view->player().Playing());
    EXPECT_EQ(view->playStartFrame(), 30000u) << "restarted at once from the new cursor";
    const auto starts = [&] { return std::count(statuses.begin(), statuses.end(), true); };
    EXPECT_EQ(starts(), 1);
    EXPECT_TRUE(statuses.back());
    Move(400);
    Release(400);
    EXPECT_TRUE(view->player().Playing());
    EXPECT_EQ(view->playStartFrame(), 30000u) << "and again at the release, on the selection";
    EXPECT_EQ(view->player().Length(), 10000 * 2 * 2);
    EXPECT_EQ(starts(), 2);
    EXPECT_TRUE(statuses.back());
    view->Stop();
    EXPECT_FALSE(view->player().Playing());
}

TEST_F(InputTest, OtherButtonsChangeNothing) {
    Press(300, Qt::RightButton);
    Release(300, Qt::RightButton);
    EXPECT_EQ(view->cursorFrame(), 0u);
    EXPECT_TRUE(selects.empty());
}

TEST_F(InputTest, ThePointerShowsWhereAnEdgeCanBeGrabbed) {
    view->SetSelection(10000, 30000, true);
    const struct {
        int x;
        Qt::CursorShape shape;
    } cases[] = {{97, Qt::SizeHorCursor},
                 {103, Qt::SizeHorCursor},
                 {104, Qt::ArrowCursor},
                 {297, Qt::SizeHorCursor},
                 {200, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        Move(c.x);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.x;
    }
    // An edge left of the first visible frame shows no resize pointer at the left border.
    view->SetRange(10200, 90000);
    Move(0);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    view->SetSelection(10000, 30000, false);
    Move(97);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << "no active selection";
}

}  // namespace
}  // namespace kestrune::test
