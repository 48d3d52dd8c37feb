// Keys and playback: shortcuts of enabled actions win over the focused field, Space moves between
// Play and Stop, and the window works without a sound device.

#include <stdlib.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <QPushButton>

#include "app/TPngButton.h"
#include "tests/app/WindowFixture.h"
#include "view/TWaveViewAccessible.h"

namespace kestrune::test {
namespace {

using MainformKeysTest = WindowTest;

// Space typed into the name field is taken by whichever of Play and Stop holds the Space shortcut,
// so the field's text never changes; both the view's player and Playback() are checked to agree on
// the playing state.
TEST_F(MainformKeysTest, SpaceInTheNameFieldPlaysAndStopsAndTypesNothing) {
    Tmainform& w = Start();
    Load(Tone("space.wav", 5));
    w.FilenameEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FilenameEdit->hasFocus(); }, 1000));
    const QString before = w.FilenameEdit->text();

    QTest::keyClick(w.FilenameEdit, Qt::Key_Space);
    EXPECT_EQ(w.FilenameEdit->text(), before);
    EXPECT_TRUE(w.View().player().Playing());
    EXPECT_FALSE(w.PlayAction->isEnabled());
    EXPECT_TRUE(w.StopAction->isEnabled());
    // While playing, Stop holds Space and Play has no shortcut; two enabled actions sharing one
    // key would make the shortcut ambiguous in Qt, and neither would fire.
    EXPECT_EQ(w.StopAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(w.PlayAction->shortcut().isEmpty());
    EXPECT_TRUE(w.Playback().Playing());

    QTest::keyClick(w.FilenameEdit, Qt::Key_Space);
    EXPECT_EQ(w.FilenameEdit->text(), before);
    EXPECT_FALSE(w.View().player().Playing());
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_FALSE(w.Playback().Playing());

    // Stop while nothing plays changes nothing.
    w.StopAction->setEnabled(true);
    // QAction::trigger does nothing on a disabled action, so Stop is enabled by hand first to
    // reach its handler while nothing plays.
    w.StopAction->trigger();
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
}

// The short range typed and applied below gives playback little to run; the ten-second wait leaves
// room for a slow audio device before Play is enabled again.
TEST_F(MainformKeysTest, PlaybackThatEndsByItselfReturnsToStopped) {
    Tmainform& w = Start();
    Load(Tone("end.wav", 2));
    w.selstart->setText("000:00.000");
    w.selstop->setText("000:00.200");
    // Clicking the box applies the typed 0.2 s range as the selection before Play is triggered.
    QTest::mouseClick(w.sel, Qt::LeftButton);
    w.PlayAction->trigger();
    ASSERT_FALSE(w.PlayAction->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.PlayAction->isEnabled(); }, 10000));
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_FALSE(w.Playback().Playing());
}

// With focus in a text field, Ctrl+A, Ctrl+X, Ctrl+V and Ctrl+Z act on its text even though the
// window's Select All and Cut are enabled.
TEST_F(MainformKeysTest, TextFieldsKeepTheirEditingKeys) {
    Tmainform& w = Start();
    Load(Tone("keys.wav", 3));
    w.SelectAllAction->trigger();
    ASSERT_TRUE(w.CutAction->isEnabled());
    ASSERT_TRUE(w.SelectAllAction->isEnabled());
    const std::uint32_t frames = w.Document().Frames();
    w.FilenameEdit->setText("keys");
    w.FilenameEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FilenameEdit->hasFocus(); }, 1000));

    // Ctrl+A selects the field's text, Ctrl+X cuts it, Ctrl+V and Ctrl+Z work on the text:
    // the audio and its selection stay as they were.
    w.DeselectAllAction->trigger();
    // The audio was deselected just before, so a Ctrl+A that leaked to the window would show up
    // here as a new selection.
    QTest::keyClick(w.FilenameEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->selectedText(), "keys");
    EXPECT_FALSE(w.View().hasSelection());
    // Select All restores the audio selection, so a Ctrl+X that leaked to the window would cut all
    // 3 s; the frame count after WaitIdle catches that.
    w.SelectAllAction->trigger();
    w.FilenameEdit->selectAll();
    QTest::keyClick(w.FilenameEdit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->text(), "");
    QTest::keyClick(w.FilenameEdit, Qt::Key_V, Qt::ControlModifier);
    // Two pastes of the cut "keys" give "keyskeys"; the single Ctrl+Z that follows removes only
    // the second paste.
    QTest::keyClick(w.FilenameEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->text(), "keyskeys");
    QTest::keyClick(w.FilenameEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->text(), "keys");
    QTest::keyClick(w.FilenameEdit, Qt::Key_Home);
    QTest::keyClick(w.FilenameEdit, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(w.FilenameEdit->selectedText(), "keys");
    // Any queued document operation finishes before the frame count is compared.
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), frames);
    // Undo stays disabled because no audio edit took place.
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_TRUE(w.View().hasSelection());

    // Escape still acts on the window from a field: it stops playback.
    QTest::keyClick(w.FilenameEdit, Qt::Key_Space);
    // Space from the field starts playback, as in the first test, giving Escape something to stop.
    ASSERT_TRUE(w.Playback().Playing());
    QTest::keyClick(w.FilenameEdit, Qt::Key_Escape);
    EXPECT_FALSE(w.Playback().Playing());
    // Outside a text field the window's shortcuts act as before.
    w.View().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.View().hasFocus(); }, 1000));
    // With the view focused, Ctrl+X reaches the window's Cut and removes the whole selection,
    // leaving 0 frames.
    QTest::keyClick(&w.View(), Qt::Key_X, Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 0u);
}

// Return and keypad Enter each click the focused push button once, counted by the connected
// lambda.
TEST_F(MainformKeysTest, ReturnWorksTheFocusedControl) {
    Tmainform& w = Start();
    Load(Tone("return.wav", 3));
    int clicks = 0;
    QObject::connect(w.HelpButton, &QPushButton::clicked, [&] { ++clicks; });
    w.HelpButton->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.HelpButton->hasFocus(); }, 1000));
    QTest::keyClick(w.HelpButton, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // KeypadModifier marks the Enter key as coming from the numeric keypad.
    QTest::keyClick(w.HelpButton, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 2);
    // A check box is ticked by Return, as by a click.
    w.SelectAllAction->trigger();
    w.sel->setFocus();
    ASSERT_TRUE(w.sel->isChecked());
    // Return toggles the focused check box as a click would: unticking removes the selection, and
    // the next Return applies it again.
    QTest::keyClick(w.sel, Qt::Key_Return);
    EXPECT_FALSE(w.sel->isChecked());
    EXPECT_FALSE(w.View().hasSelection());
    QTest::keyClick(w.sel, Qt::Key_Return);
    EXPECT_TRUE(w.View().hasSelection());
}

TEST_F(MainformKeysTest, WithoutASoundDevicePlayShowsTheErrorAndStaysStopped) {
    // Only the window's startup sees the unknown driver name; the variable is set back to the
    // dummy driver right after Start.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Tmainform& w = Start();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A failed audio driver raises no dialog when the window opens.
    EXPECT_TRUE(dialogs.shown.empty());  // the window starts quietly
    Load(Tone("silent.wav", 2));

    QTest::keyClick(&w, Qt::Key_Space);
    const auto errors = dialogs.Texts("Error");
    ASSERT_EQ(errors.size(), 1u);
    // find() is used because the error text may carry more than this phrase.
    EXPECT_NE(errors[0].find("No sound driver is available for use"), std::string::npos);
    // The failed play leaves the stopped state: Play enabled, Stop disabled, Space on Play.
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_FALSE(w.Playback().Playing());

    // Everything else still works.
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.View().hasSelection());
}

// With no document Play is disabled, yet Space neither clicks the focused button nor types into
// the field, which keeps its starting text.
TEST_F(MainformKeysTest, SpaceBelongsToTheWindowEvenWithNothingToPlay) {
    Tmainform& w = Start();
    ASSERT_FALSE(w.PlayAction->isEnabled());
    int clicks = 0;
    QObject::connect(w.HelpButton, &QPushButton::clicked, [&] { ++clicks; });
    w.HelpButton->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.HelpButton->hasFocus(); }, 1000));
    QTest::keyClick(w.HelpButton, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    w.FilenameEdit->setFocus();
    QTest::keyClick(w.FilenameEdit, Qt::Key_Space);
    EXPECT_EQ(w.FilenameEdit->text(), "ringtone");
}

// The waveform exposes an accessible interface with the Graphic role, a fixed name and a non-empty
// description.
TEST_F(MainformKeysTest, TheWaveformSpeaksItsValueAfterTheUsersMovesNotPlaybackTicks) {
    Tmainform& w = Start();
    Load(Tone("spoken.wav", 3));
    TWaveView& v = w.View();
    QAccessibleInterface* wave = QAccessible::queryAccessibleInterface(&v);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->role(), QAccessible::Graphic);
    EXPECT_EQ(wave->text(QAccessible::Name), "Waveform");
    EXPECT_FALSE(wave->text(QAccessible::Description).isEmpty());
    // What the view sends to the accessibility bus (Qt passes it on when a screen reader runs).
    std::vector<QString> announced;
    // Connected before any key press so that every announcement is recorded.
    QObject::connect(&v, &TWaveView::accessibleValueAnnounced,
                     [&](const QString& value) { announced.push_back(value); });

    // Five steps in a row: one announcement once they pause, of where the cursor ended.
    v.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.hasFocus(); }, 1000));
    // The cursor is put at frame 0 and three announce delays pass so its own announcement is out
    // of the way before the list is cleared.
    v.SetCursorFrame(0);
    QTest::qWait(3 * TWaveViewAccessible::AnnounceDelayMs);
    announced.clear();
    // Five End presses and one Shift+Home form a burst; Shift+Home selects from the end anchor
    // back to frame 0, so the selection is 0 to 3 * 44100.
    for (int i = 0; i < 5; ++i) QTest::keyClick(&v, Qt::Key_End);
    QTest::keyClick(&v, Qt::Key_Home, Qt::ShiftModifier);
    // Waiting three times the announce delay lets the held-back announcement fire once for the
    // whole burst.
    QTest::qWait(3 * TWaveViewAccessible::AnnounceDelayMs);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 3 * 44100, true}));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], "Cursor 00:00.000, selected 00:00.000 to 00:03.000");
    // The accessible Value holds the same text as the last announcement.
    EXPECT_EQ(wave->text(QAccessible::Value), announced[0]);

    // Playing moves the cursor many times: nothing is announced.
    w.DeselectAllAction->trigger();
    QTest::qWait(3 * TWaveViewAccessible::AnnounceDelayMs);
    announced.clear();
    w.PlayAction->trigger();
    // Waiting for the cursor to pass frame 4410, 0.1 s at 44100 Hz, makes sure playback has moved
    // it several times.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.cursorFrame() > 4410; }, 5000));
    QTest::qWait(3 * TWaveViewAccessible::AnnounceDelayMs);
    w.StopAction->trigger();
    QTest::qWait(3 * TWaveViewAccessible::AnnounceDelayMs);
    EXPECT_TRUE(announced.empty());
    // Only the prefix is checked, because where playback stopped varies from run to run.
    EXPECT_TRUE(wave->text(QAccessible::Value).startsWith(QStringLiteral("Cursor 00:0")));
}

// Starting at PngButton1, Tab is pressed until focus comes back to it; the cap of 40 presses ends
// the loop if the order never cycles.
TEST_F(MainformKeysTest, TabReachesEveryControlInReadingOrder) {
    Tmainform& w = Start();
    Load(Tone("tab.wav", 3));
    // Selecting all enables the selection commands such as CreateRingtone; disabled widgets take
    // no focus in Qt and would be skipped by Tab.
    w.SelectAllAction->trigger();
    w.PngButton1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PngButton1->hasFocus(); }, 1000));
    std::vector<std::string> reached;
    for (int i = 0; i < 40 && (reached.empty() || reached.back() != "PngButton1"); ++i) {
        // Each Tab goes to whichever widget has focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    const std::vector<std::string> expected{
        "view",           "PlayButton",    "LoopButton",     "PickStartS",    "PickStopS",
        "ZoomInButton",   "ZoomOutButton", "ZoomFullButton", "SuggestButton", "HelpButton",
        "AboutButton",    "selstart",      "selstop",        "sel",           "FilenameEdit",
        "PhoneCombo",     "PathEdit",      "Button1",        "Button2",       "SmoothEdgesCheckBox",
        "CreateRingtone", "PngButton1"};
    EXPECT_EQ(reached, expected);
}

}  // namespace
}  // namespace kestrune::test
