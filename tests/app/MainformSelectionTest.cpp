// The time fields, the " Selected" box and the enabled states of the commands along a road of
// commands.

#include <QAction>
#include <QApplication>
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

// A wheel turn of `angle` (eighths of a degree) over column x of `target`.
void Wheel(QWidget& target, int x, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF at(x, target.height() / 2);
    QWheelEvent e(at, target.mapToGlobal(at), {}, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&target, &e);
}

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

    // The wheel over the waveform zooms: up in, down out; the scroll bar follows.
    const std::uint32_t whole = w.View().visibleFrames();
    Wheel(w.View(), 10, {0, 120});
    EXPECT_LT(w.View().visibleFrames(), whole);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Scroll->isEnabled(); }, 1000));
    // Moving the scroll bar moves the view.
    w.Scroll->setValue(1000);
    EXPECT_EQ(w.View().firstFrame(), 1000u);
    Wheel(w.View(), 10, {0, -120});
    Wheel(w.View(), 10, {0, -120});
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

TEST_F(MainformSelectionTest, EnterOrLeavingAFieldAppliesTheTypedTimesAndShowsThem) {
    Tmainform& w = Start();
    Load(Tone("enter.wav", 60));
    // Zoomed in at the start, so that the times typed lie out of view.
    for (int i = 0; i < 5; ++i) w.ZoomInAction->trigger();
    ASSERT_LT(w.View().lastFrame(), 40u * 44100);

    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "leaving the field");
        w.DeselectAllAction->trigger();
        // The field selects its text on focus: typing replaces it, with no select-all first.
        w.selstop->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstop->selectedText().size() == 10; }, 1000));
        QTest::keyClicks(w.selstop, "00045500");
        EXPECT_EQ(w.selstop->displayText(), "000:45.500");
        w.selstart->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstart->hasSelectedText(); }, 1000));
        QTest::keyClicks(w.selstart, enter ? "00040000" : "00041000");
        if (enter)
            QTest::keyClick(w.selstart, Qt::Key_Return);
        else
            w.View().setFocus();  // the focus leaves the field
        const std::uint32_t start = (enter ? 40u : 41u) * 44100;
        EXPECT_TRUE(w.sel->isChecked());
        EXPECT_EQ(w.Selection().Selection(), (TSelection{start, 45u * 44100 + 22050, true}));
        EXPECT_EQ(w.View().selStart(), start);
        // The view scrolled to show the selection.
        EXPECT_LE(w.View().firstFrame(), start);
        EXPECT_GE(w.View().lastFrame(), 45u * 44100 + 22050);
        EXPECT_EQ(w.Scroll->value(), static_cast<int>(w.View().firstFrame()));
    }

    // The start typed first and then the end, moving between the fields as Tab does: nothing
    // applies until the pair is complete.
    w.DeselectAllAction->trigger();
    w.selstart->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstart->hasSelectedText(); }, 1000));
    QTest::keyClicks(w.selstart, "00012000");
    w.selstop->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstop->hasSelectedText(); }, 1000));
    EXPECT_EQ(w.selstart->displayText(), "000:12.000");
    EXPECT_FALSE(w.View().hasSelection());
    QTest::keyClicks(w.selstop, "00015000");
    QTest::keyClick(w.selstop, Qt::Key_Return);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{12u * 44100, 15u * 44100, true}));

    // Times typed and then the box clicked: the click applies them once, leaving it ticked.
    w.DeselectAllAction->trigger();
    w.selstart->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstart->hasSelectedText(); }, 1000));
    QTest::keyClicks(w.selstart, "00010000");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_TRUE(w.sel->isChecked());
    EXPECT_EQ(w.Selection().Selection().start, 10u * 44100);
    // The box still switches the selection off.
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_FALSE(w.View().hasSelection());
}

TEST_F(MainformSelectionTest, ShiftExtendsTheSelectionByKeysAndByClick) {
    Tmainform& w = Start();
    Load(Tone("shift.wav", 4));
    TWaveView& v = w.View();
    v.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.hasFocus(); }, 1000));
    const std::uint32_t step = static_cast<std::uint32_t>(v.framesPerPixel());
    ASSERT_GT(step, 0u);

    // From the cursor: Shift+Right three times selects three steps, Shift+Left takes one back.
    v.SetCursorFrame(1000);
    for (int i = 0; i < 3; ++i) QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{1000, 1000 + 3 * step, true}));
    QTest::keyClick(&v, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{1000, 1000 + 2 * step, true}));
    // Shift+End runs to the end of the audio, Shift+Home from the anchor to the start.
    QTest::keyClick(&v, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{1000, 4u * 44100, true}));
    EXPECT_EQ(w.sellenLabel->text(), "4 sec");
    QTest::keyClick(&v, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 1000, true}));
    // Plain arrows move only the cursor.
    QTest::keyClick(&v, Qt::Key_Right);
    EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 1000, true}));

    // Shift+click moves the nearer edge to the frame clicked.
    w.selstart->setText("000:01.000");
    w.selstop->setText("000:02.000");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    QTest::mouseClick(w.sel, Qt::LeftButton);
    ASSERT_EQ(w.Selection().Selection(), (TSelection{44100, 88200, true}));
    v.setFocus();
    const int x = static_cast<int>(3 * 44100 / v.framesPerPixel());
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, v.height() / 2));
    const TSelection s = w.Selection().Selection();
    EXPECT_EQ(s.start, 44100u);
    EXPECT_NEAR(double(s.end), 3.0 * 44100, v.framesPerPixel() + 1);
    EXPECT_TRUE(s.active);
}

TEST_F(MainformSelectionTest, TheWheelZoomsOverTheWaveformOnlyAroundThePointer) {
    Tmainform& w = Start();
    Load(Tone("wheel.wav", 20));
    TWaveView& v = w.View();
    const std::uint32_t whole = v.visibleFrames();

    // Over another control the wheel does not zoom.
    Wheel(*w.FilenameEdit, 5, {0, 120});
    Wheel(w, 5, {0, 120});
    EXPECT_EQ(v.visibleFrames(), whole);

    // Small deltas add up to one step per notch; the frame under the pointer stays put.
    const int x = v.waveWidth() / 4;
    const double before = v.firstFrame() + x * v.framesPerPixel();
    for (int i = 0; i < 4; ++i) Wheel(v, x, {0, 30});
    const std::uint32_t once = v.visibleFrames();
    EXPECT_LT(once, whole);
    EXPECT_NEAR(v.firstFrame() + x * v.framesPerPixel(), before, 2 * v.framesPerPixel() + 1);
    // Two notches in one event zoom twice.
    w.ZoomFullAction->trigger();
    Wheel(v, x, {0, 120});
    const std::uint32_t oneStep = v.visibleFrames();
    w.ZoomFullAction->trigger();
    Wheel(v, x, {0, 240});
    EXPECT_LT(v.visibleFrames(), oneStep);

    // Shift+wheel and a horizontal wheel scroll: down and left-turned go on, up goes back.
    const std::uint32_t first = v.firstFrame();
    Wheel(v, x, {0, -120}, Qt::ShiftModifier);
    EXPECT_GT(v.firstFrame(), first);
    const std::uint32_t later = v.firstFrame();
    Wheel(v, x, {120, 0});
    EXPECT_LT(v.firstFrame(), later);
    EXPECT_EQ(w.Scroll->value(), static_cast<int>(v.firstFrame()));
}

TEST_F(MainformSelectionTest, AClickInTheScrollBarsTroughMovesByTheLargeStep) {
    Tmainform& w = Start();
    Load(Tone("trough.wav", 30));
    for (int i = 0; i < 6; ++i) w.ZoomInAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Scroll->isEnabled(); }, 1000));
    const TScrollRange range = w.View().ScrollRange();
    ASSERT_LT(range.largeStep, range.page);
    const int before = w.Scroll->value();
    w.Scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(w.Scroll->value(), before + static_cast<int>(range.largeStep));
    EXPECT_EQ(w.View().firstFrame(), before + range.largeStep);
    w.Scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(w.View().firstFrame(), static_cast<std::uint32_t>(before));
}

}  // namespace
}  // namespace kestrune::test
