// Keys and playback: shortcuts of enabled actions win over the focused field, Space moves between
// Play and Stop, and the window works without a sound device.

#include <stdlib.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <QPushButton>

#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using MainformKeysTest = WindowTest;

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
    w.StopAction->trigger();
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
}

TEST_F(MainformKeysTest, PlaybackThatEndsByItselfReturnsToStopped) {
    Tmainform& w = Start();
    Load(Tone("end.wav", 2));
    w.selstart->setText("000:00.000");
    w.selstop->setText("000:00.200");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    w.PlayAction->trigger();
    ASSERT_FALSE(w.PlayAction->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.PlayAction->isEnabled(); }, 10000));
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_FALSE(w.Playback().Playing());
}

TEST_F(MainformKeysTest, ADisabledActionsKeyReachesTheField) {
    Tmainform& w = Start();
    Load(Tone("keys.wav", 3));
    w.FilenameEdit->setText("keys");
    w.FilenameEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FilenameEdit->hasFocus(); }, 1000));

    // Without a selection Cut is disabled: Ctrl+X cuts the field's text.
    ASSERT_FALSE(w.CutAction->isEnabled());
    w.FilenameEdit->selectAll();
    QTest::keyClick(w.FilenameEdit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->text(), "");

    // Ctrl+A is enabled: it selects the whole audio instead of the field's text.
    w.FilenameEdit->setText("keys");
    w.FilenameEdit->setFocus();
    QTest::keyClick(w.FilenameEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.View().hasSelection());
    EXPECT_FALSE(w.FilenameEdit->hasSelectedText());

    // With a selection Cut is enabled: Ctrl+X no longer reaches the field.
    ASSERT_TRUE(w.CutAction->isEnabled());
    w.FilenameEdit->selectAll();
    QTest::keyClick(w.FilenameEdit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.FilenameEdit->text(), "keys");
}

TEST_F(MainformKeysTest, WithoutASoundDevicePlayShowsTheErrorAndStaysStopped) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Tmainform& w = Start();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(dialogs.shown.empty());  // the window starts quietly
    Load(Tone("silent.wav", 2));

    QTest::keyClick(&w, Qt::Key_Space);
    const auto errors = dialogs.Texts("Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No sound driver is available for use"), std::string::npos);
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_FALSE(w.StopAction->isEnabled());
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_FALSE(w.Playback().Playing());

    // Everything else still works.
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.View().hasSelection());
}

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

}  // namespace
}  // namespace kestrune::test
