// The time fields, the " Selected" box and the enabled states of the commands along a road of
// commands.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "app/TimeDisplay.h"
#include "document/TimeText.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using MainformSelectionTest = WindowTest;

// Types `text` into a masked field as a person would: select all, then the digits.
void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QString digits = text;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('.'));
    field->setCursorPosition(0);
    QTest::keyClicks(field, digits);
}

TEST_F(MainformSelectionTest, TypedTimesApplyWithTheSelectedBox) {
    Tmainform& w = Start();
    Load(Tone("typed.wav", 10));
    Type(w.selstart, "001:05.250");
    EXPECT_EQ(w.selstart->displayText(), "001:05.250");
    w.selstart->setText("000:01.000");
    w.selstop->setText("000:03.500");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    ASSERT_TRUE(w.sel->isChecked());
    EXPECT_TRUE(w.View().hasSelection());
    EXPECT_EQ(w.View().selStart(), 44100u);
    EXPECT_EQ(w.View().selEnd(), 154350u);
    EXPECT_EQ(w.sellenLabel->text(), "2 sec");  // 2.5 s, ties to even
    EXPECT_TRUE(w.CreateRingtone->isEnabled());
    EXPECT_TRUE(w.CutAction->isEnabled());

    // New times with the box ticked: a click clears the selection, a second applies them.
    w.selstop->setText("000:04.500");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_FALSE(w.View().hasSelection());
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    EXPECT_FALSE(w.CopyAction->isEnabled());
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(w.View().selEnd(), 198450u);
    EXPECT_EQ(w.sellenLabel->text(), "4 sec");  // 3.5 s
}

TEST_F(MainformSelectionTest, TypedTimesAreOrderedAndKeptInsideTheDocument) {
    Tmainform& w = Start();
    Load(Tone("short.wav", 4));
    w.selstart->setText("001:00.000");  // past the end
    w.selstop->setText("000:02.000");   // before the start
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(w.View().selStart(), 88200u);
    EXPECT_EQ(w.View().selEnd(), 176400u);
    EXPECT_EQ(w.selstart->displayText(), "000:02.000");
    EXPECT_EQ(w.selstop->displayText(), "000:04.000");
    EXPECT_EQ(w.sellenLabel->text(), "2 sec");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainformSelectionTest, SampleFieldsThatCannotBeReadChangeNothing) {
    Tmainform& w = Start();
    Load(Tone("samples.wav", 4));
    w.SmplAction->trigger();
    EXPECT_EQ(w.selstart->displayText(), "000000000000000");
    w.selstart->setText("000000000044100");
    w.selstop->setText("000009999999999");  // above 2147483647
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(dialogs.Texts("Error"),
              std::vector<std::string>{
                  "'000009999999999' is not a valid sample number (0 to 2147483647)"});
    EXPECT_FALSE(w.sel->isChecked());
    EXPECT_FALSE(w.View().hasSelection());
    EXPECT_FALSE(w.CreateRingtone->isEnabled());

    // Frame counts apply as typed, and the length is shown in whole seconds.
    w.selstop->setText("000000000154350");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(w.View().selStart(), 44100u);
    EXPECT_EQ(w.View().selEnd(), 154350u);
    EXPECT_EQ(w.sellenLabel->text(), "2 sec");
    // Back to time units: the fields show the selection as times.
    w.MsAction->trigger();
    EXPECT_EQ(w.selstart->displayText(), "000:01.000");
    EXPECT_EQ(w.selstop->displayText(), "000:03.500");
    EXPECT_TRUE(w.View().timeRulerMs);
}

TEST_F(MainformSelectionTest, CommandsFollowTheSelectionAlongARoad) {
    Tmainform& w = Start();
    const auto selectionCommands = [&] {
        std::vector<bool> on;
        for (QAction* a : {w.CutAction, w.CopyAction, w.DeleteAction, w.SaveSelectedAction})
            on.push_back(a->isEnabled());
        on.push_back(w.CreateRingtone->isEnabled());
        return on;
    };
    const std::vector<bool> allOn(5, true), allOff(5, false);

    // Ctrl+A without a document does nothing.
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectionCommands(), allOff);
    EXPECT_FALSE(w.sel->isChecked());

    Load(Tone("road.wav", 6));
    EXPECT_EQ(w.CurLabel->text(), "00:00.000");
    EXPECT_FALSE(w.Scroll->isEnabled());  // the whole document is visible

    // A drag in the view selects: the fields show its times.
    const int width = w.View().width();
    Drag(width / 6, width / 2);
    ASSERT_TRUE(w.View().hasSelection());
    EXPECT_EQ(selectionCommands(), allOn);
    EXPECT_TRUE(w.sel->isChecked());
    const QString start = w.selstart->displayText(), stop = w.selstop->displayText();
    EXPECT_EQ(ReadTimeField(start), w.View().FramesToMs(w.View().selStart()));
    EXPECT_EQ(ReadTimeField(stop), w.View().FramesToMs(w.View().selEnd()));
    EXPECT_NE(w.sellenLabel->text(), "0 sec");

    // A single click sets the cursor only: no selection, the fields keep their texts.
    Click(width * 3 / 4);
    EXPECT_FALSE(w.View().hasSelection());
    EXPECT_EQ(selectionCommands(), allOff);
    EXPECT_FALSE(w.sel->isChecked());
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_EQ(w.selstart->displayText(), start);
    EXPECT_EQ(w.selstop->displayText(), stop);
    EXPECT_EQ(w.CurLabel->text().toStdString(), MsToTimeText(w.View().cursorMs()));

    // Set start and set end at two cursor positions, then tick the box.
    w.View().SetCursorFrame(44100);
    QTest::mouseClick(w.PickStartS, Qt::LeftButton);
    w.View().SetCursorFrame(3 * 44100);
    QTest::mouseClick(w.PickStopS, Qt::LeftButton);
    EXPECT_EQ(w.selstart->displayText(), "000:01.000");
    EXPECT_EQ(w.selstop->displayText(), "000:03.000");
    EXPECT_FALSE(w.View().hasSelection());
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(w.View().selStart(), 44100u);
    EXPECT_EQ(w.View().selEnd(), 3u * 44100);
    EXPECT_EQ(selectionCommands(), allOn);
    EXPECT_EQ(w.sellenLabel->text(), "2 sec");

    // Deselect All, then Ctrl+A selects the whole document.
    w.DeselectAllAction->trigger();
    EXPECT_EQ(selectionCommands(), allOff);
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.View().selStart(), 0u);
    EXPECT_EQ(w.View().selEnd(), 6u * 44100);
    EXPECT_EQ(w.selstop->displayText(), "000:06.000");
    EXPECT_EQ(selectionCommands(), allOn);

    // The wheel zooms: up in, down out; the scroll bar follows on the next tick.
    const std::uint32_t whole = w.View().visibleFrames();
    QWheelEvent up(QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)), {}, {0, 120}, Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &up);
    EXPECT_LT(w.View().visibleFrames(), whole);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Scroll->isEnabled(); }, 1000));
    // Moving the scroll bar moves the view.
    w.Scroll->setValue(1000);
    EXPECT_EQ(w.View().firstFrame(), 1000u);
    QWheelEvent down(QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)), {}, {0, -120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &down);
    QApplication::sendEvent(&w, &down);
    EXPECT_EQ(w.View().visibleFrames(), whole);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Scroll->isEnabled(); }, 1000));

    // Undo and Redo follow the document's history.
    w.Document().InsertSilence(0, 10);
    WaitIdle();
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_FALSE(w.RedoAction->isEnabled());
    w.Document().Undo();
    WaitIdle();
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_TRUE(w.RedoAction->isEnabled());

    // Close (without saving the change): the selection commands and "Create!" go off.
    dialogs.answers.push_back(TDlgResult::No);
    w.CloseAction->trigger();
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_EQ(selectionCommands(), allOff);
}

TEST_F(MainformSelectionTest, SelectAllTakesEveryFrameInBothUnits) {
    // 99,990 frames: 2267.35 ms, not a whole number of milliseconds.
    const std::string path = dir.file("odd.wav");
    WriteWav(path, 2, std::vector<std::int16_t>(2 * 99990, 1000));
    Tmainform& w = Start();
    Load(path);
    for (QAction* unit : {w.MsAction, w.SmplAction}) {
        unit->trigger();
        w.DeselectAllAction->trigger();
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 99990, true}))
            << unit->objectName().toStdString();
        EXPECT_EQ(w.View().selStart(), 0u);
        EXPECT_EQ(w.View().selEnd(), 99990u);
        // Ticking the box off and on again keeps the frames; the fields only show them.
        QTest::mouseClick(w.sel, Qt::LeftButton);
        QTest::mouseClick(w.sel, Qt::LeftButton);
        EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 99990, true}));
    }
    EXPECT_EQ(w.selstop->displayText(), "000000000099990");
    // Cut after Ctrl+A takes everything.
    w.CutAction->trigger();
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 0u);
}

TEST_F(MainformSelectionTest, TheSelectionTheFieldsAndTheLabelsStartOverWithTheNextFile) {
    Tmainform& w = Start();
    Load(Tone("first.wav", 12));
    w.SelectAllAction->trigger();
    ASSERT_EQ(w.sellenLabel->text(), "12 sec");
    ASSERT_TRUE(w.sel->isChecked());
    Load(Tone("second.wav", 2));
    EXPECT_FALSE(w.sel->isChecked());
    EXPECT_FALSE(w.View().hasSelection());
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_EQ(w.selstart->displayText(), "000:00.000");
    EXPECT_EQ(w.selstop->displayText(), "000:00.000");
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    EXPECT_FALSE(w.CutAction->isEnabled());
    EXPECT_EQ(w.TotalLabel->text(), "00:02.000");
    EXPECT_EQ(w.windowTitle(), "second.wav - Kestrune");
}

}  // namespace
}  // namespace kestrune::test
