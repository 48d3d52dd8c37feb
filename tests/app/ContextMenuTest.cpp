// The waveform's context menu (its entries, their captions and enabled states, right button and
// Menu key leaving the selection alone), the edge preview and the selected-length hint.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolButton>
#include <tuple>

#include "app/TActionMenu.h"
#include "document/TLargeFile.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

class ContextMenuTest : public WindowTest {
  protected:
    // The menu's entries, separators left out.
    static std::vector<QAction*> Entries(QMenu& menu) {
        std::vector<QAction*> entries;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) entries.push_back(a);
        return entries;
    }

    // Opens the menu over the view and clicks `action` in it.
    void Choose(QAction* action) {
        TActionMenu& menu = *form->ViewMenu;
        menu.popup(form->View().mapToGlobal(form->View().rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
        const QRect item = menu.actionGeometry(action);
        ASSERT_TRUE(item.isValid()) << action->objectName().toStdString();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
        EXPECT_FALSE(menu.isVisible());
        // The offscreen platform leaves no window active once the popup has gone.
        QApplication::setActiveWindow(form.get());
    }

    // Applies typed times (or frame numbers) to the selection through the " Selected" box.
    void SelectFields(const char* start, const char* stop) {
        form->selstart->setText(QString::fromLatin1(start));
        form->selstop->setText(QString::fromLatin1(stop));
        if (form->sel->isChecked()) QTest::mouseClick(form->sel, Qt::LeftButton);
        QTest::mouseClick(form->sel, Qt::LeftButton);
        ASSERT_TRUE(form->View().hasSelection());
    }

    auto Selection() {
        TWaveView& v = form->View();
        return std::make_tuple(v.hasSelection(), v.selStart(), v.selEnd(), v.cursorFrame());
    }
};

TEST_F(ContextMenuTest, HoldsTheUnreachedCommandsWithTrimmedCaptionsAndTheirEnabledStates) {
    Tmainform& w = Start();
    QGuiApplication::clipboard()->setText(QStringLiteral("no audio"));
    QApplication::processEvents();

    struct Row {
        const char* name;
        const char* shown;  // caption, then the shortcut after a tab
        bool noDocument, noSelection, selection;
    };
    const Row table[] = {
        {"CutAction", "Cut\tCtrl+X", false, false, true},
        {"CopyAction", "Copy\tCtrl+C", false, false, true},
        {"PasteAction", "Paste\tCtrl+V", false, false, false},  // text on the clipboard
        {"DeleteAction", "Delete", false, false, true},
        // Without a document nothing can be selected, edited or closed; what acts on the
        // selection needs one; Pause needs playback.
        {"SelectAllAction", "Select All\tCtrl+A", false, true, true},
        {"DeselectAllAction", "Deselect All", false, false, true},
        {"FadeInAction", "Fade In", false, false, true},
        {"FadeOutAction", "Fade Out", false, false, true},
        {"SilenceAction", "Insert Silence", false, true, true},
        {"NormalizationAction", "Normalization", false, true, true},
        {"LoudnessAction", "Normalize loudness…", false, true, true},
        {"AmplifyIAction", "Amplify (Increase)", false, true, true},
        {"AmplifyDAction", "Amplify (Decrease)", false, true, true},
        {"ReverseAction", "Reverse", false, true, true},
        {"InvertAction", "Invert", false, true, true},
        {"SnapAction", "Snap to zero crossings\tZ", false, false, true},
        {"TrimSilenceAction", "Trim silence", false, false, true},
        {"PlayStartAction", "Play selection start\tCtrl+Home", false, false, true},
        {"PlayEndAction", "Play selection end\tCtrl+End", false, false, true},
        {"LoopAction", "Loop\tCtrl+L", false, false, true},
        {"PauseAction", "Pause", false, false, false},
        {"SuggestAction", "Suggest\tCtrl+G", false, true, true},
        {"MsAction", "Milliseconds", true, true, true},
        {"SmplAction", "Samples", true, true, true},
        {"SaveAsAction", "Save As...", false, true, true},
        {"CloseAction", "Close", false, true, true},
        {"UpdateAction", "Check for Updates...", true, true, true},
    };
    const auto entries = Entries(*w.ViewMenu);
    ASSERT_EQ(entries.size(), std::size(table));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The window's own action, not a copy.
        EXPECT_EQ(entries[i], w.findChild<QAction*>(QLatin1String(table[i].name))) << i;
        QStyleOptionMenuItem item;
        w.ViewMenu->initStyleOption(&item, entries[i]);
        EXPECT_EQ(item.text, QString::fromUtf8(table[i].shown)) << table[i].name;
    }
    // The captions themselves stay as they are.
    EXPECT_EQ(w.DeselectAllAction->text(), "Deselect All                   ");
    // Milliseconds and Samples are a radio pair.
    ASSERT_NE(w.MsAction->actionGroup(), nullptr);
    EXPECT_TRUE(w.MsAction->actionGroup()->isExclusive());
    EXPECT_EQ(w.MsAction->actionGroup(), w.SmplAction->actionGroup());

    const auto expectStates = [&](bool Row::*state, const char* when) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->isEnabled(), table[i].*state) << table[i].name << " " << when;
    };
    expectStates(&Row::noDocument, "without a document");
    Load(Tone("menu.wav", 3));
    expectStates(&Row::noSelection, "without a selection");
    Drag(100, 300);
    ASSERT_TRUE(w.View().hasSelection());
    expectStates(&Row::selection, "with a selection");
    Click(200);
    expectStates(&Row::noSelection, "after the selection was dropped");
}

TEST_F(ContextMenuTest, RightButtonAndMenuKeyOpenTheMenuAndLeaveTheSelection) {
    Tmainform& w = Start();
    Load(Tone("right.wav", 3));
    TWaveView& v = w.View();
    Drag(100, 300);
    const auto selected = Selection();
    ASSERT_TRUE(std::get<0>(selected));

    // A right click through the window, the way the platform delivers it.
    const QPoint at = v.mapTo(&w, QPoint(450, v.height() / 2));
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ViewMenu->isVisible(); }, 2000));
    EXPECT_EQ(Selection(), selected);
    EXPECT_TRUE(w.sel->isChecked());
    w.ViewMenu->hide();

    // A right double click selects nothing either.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        const QPointF local(450, v.height() / 2);
        QMouseEvent e(type, local, v.mapToGlobal(local), Qt::RightButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
    };
    send(QEvent::MouseButtonPress, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(Selection(), selected);

    // The Menu key: the platform sends the focused view a keyboard context-menu event.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), v.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&v, &key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ViewMenu->isVisible(); }, 2000));
    EXPECT_EQ(Selection(), selected);
    w.ViewMenu->hide();
}

TEST_F(ContextMenuTest, EdgePreviewHandsThePlayerTheFirstAndLastTwoSeconds) {
    Tmainform& w = Start();
    Load(Tone("edges.wav", 8));
    TWaveView& v = w.View();
    TPlayer& player = v.player();

    struct Case {
        const char* start;
        const char* stop;
        std::uint32_t headStart, tailStart, frames;
    };
    const Case cases[] = {
        // 1 s to 6 s: [1 s, 3 s) and [4 s, 6 s).
        {"000:01.000", "000:06.000", 44100, 176400, 88200},
        // Exactly 2 s, and shorter: the whole selection both times.
        {"000:02.000", "000:04.000", 88200, 88200, 88200},
        {"000:01.000", "000:02.500", 44100, 44100, 66150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" - ") + c.stop);
        SelectFields(c.start, c.stop);
        const auto selected = Selection();
        for (bool end : {false, true}) {
            Choose(end ? w.PlayEndAction : w.PlayStartAction);
            EXPECT_TRUE(player.Playing());
            EXPECT_EQ(v.playStartFrame(), end ? c.tailStart : c.headStart);
            EXPECT_EQ(player.Length(), static_cast<std::int32_t>(c.frames * 2 * 2));
            // The window is playing, as after Play.
            EXPECT_FALSE(w.PlayAction->isEnabled());
            EXPECT_TRUE(w.StopAction->isEnabled());
            EXPECT_EQ(w.StopAction->shortcut(), QKeySequence(Qt::Key_Space));
            EXPECT_TRUE(w.Playback().Playing());
            // The selection stays; the cursor is the only thing playback moves.
            EXPECT_EQ(std::get<0>(Selection()), std::get<0>(selected));
            EXPECT_EQ(std::get<1>(Selection()), std::get<1>(selected));
            EXPECT_EQ(std::get<2>(Selection()), std::get<2>(selected));
            QTest::keyClick(&w, Qt::Key_Space);
            EXPECT_FALSE(player.Playing());
            EXPECT_TRUE(w.PlayAction->isEnabled());
        }
    }

    // The keys do the same, and a preview that runs out returns the window to stopped.
    SelectFields("000:05.000", "000:05.200");
    QTest::keyClick(&w, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v.playStartFrame(), 220500u);
    EXPECT_EQ(player.Length(), 8820 * 4);
    ASSERT_FALSE(w.PlayAction->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.PlayAction->isEnabled(); }, 10000));
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    QTest::keyClick(&w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v.playStartFrame(), 220500u);
    EXPECT_TRUE(player.Playing());
    QTest::keyClick(&w, Qt::Key_Space);
}

// Fade In chosen in the menu is the window's own command: the same audio as the action gives.
TEST_F(ContextMenuTest, FadeInFromTheMenuChangesTheAudioAsTheActionDoes) {
    Tmainform& w = Start();
    Load(Tone("fade.wav", 1, 1));
    const auto samples = [&] {
        std::vector<std::int16_t> s;
        TLargeFile& store = *w.Document().Current();
        for (std::uint32_t f = 0; f < 44100; f += 7) s.push_back(store.getwave(f));
        return s;
    };
    const auto original = samples();

    SelectFields("000:00.000", "000:00.500");
    Choose(w.FadeInAction);
    WaitIdle();
    EXPECT_TRUE(w.View().hasSelection());  // kept for the next effect
    const auto fromMenu = samples();
    EXPECT_EQ(fromMenu.front(), 0);
    EXPECT_NE(fromMenu, original);
    EXPECT_EQ(fromMenu.back(), original.back());  // past the half second nothing changed

    w.UndoAction->trigger();
    WaitIdle();
    ASSERT_EQ(samples(), original);
    SelectFields("000:00.000", "000:00.500");
    w.FadeInAction->trigger();
    WaitIdle();
    EXPECT_EQ(samples(), fromMenu);
}

TEST_F(ContextMenuTest, SelectionsLongerThanFortySecondsShowTheLengthHint) {
    Tmainform& w = Start();
    Load(Tone("long.wav", 42, 1));
    const QColor white(Qt::white);

    struct Case {
        bool samples;
        const char* start;
        const char* stop;
        bool hint;
    };
    const Case cases[] = {
        {false, "000:01.000", "000:41.000", false},           // 40.000 s
        {false, "000:01.000", "000:41.001", true},            // 40.001 s
        {true, "000000000000000", "000000001764000", false},  // 40 s in frames
        {true, "000000000000000", "000000001764001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" - ") + c.stop);
        (c.samples ? w.SmplAction : w.MsAction)->trigger();
        SelectFields(c.start, c.stop);
        EXPECT_EQ(w.sellenLabel->text(), "40 sec");
        EXPECT_EQ(w.sellenLabel->palette().color(QPalette::WindowText) != white, c.hint);
        if (c.hint) {
            EXPECT_EQ(w.sellenLabel->toolTip(),
                      "iPhone ringtones longer than 40 seconds are not accepted (30 seconds for "
                      "alert tones).");
        } else {
            EXPECT_TRUE(w.sellenLabel->toolTip().isEmpty());
        }
        // "Create!" stays available for the whole selection.
        EXPECT_TRUE(w.CreateRingtone->isEnabled());
    }
    // Without a selection the label is plain again.
    Click(10);
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_EQ(w.sellenLabel->palette().color(QPalette::WindowText), white);
    EXPECT_TRUE(w.sellenLabel->toolTip().isEmpty());
}

}  // namespace
}  // namespace kestrune::test
