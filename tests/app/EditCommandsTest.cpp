// The edit commands from their keys (cut, copy, paste, undo, redo) and the effect commands with
// the real effect dialog.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>

#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

// Adds two helpers to CommandsTest: one selects a range by typed times, the other reads a run of
// samples so that audio before and after a command can be compared.
class EditCommandsTest : public CommandsTest {
  protected:
    // Selects [startMs, stopMs) through the time fields and the " Selected" box.
    void SelectMs(const char* start, const char* stop) {
        form->selstart->setText(QString::fromLatin1(start));
        form->selstop->setText(QString::fromLatin1(stop));
        // Unchecking without a click first means the one click below always turns the box on,
        // which applies the typed times; clicking a box that was already checked would clear the
        // selection instead.
        form->sel->setChecked(false);
        QTest::mouseClick(form->sel, Qt::LeftButton);
        ASSERT_TRUE(form->View().hasSelection());
    }
    // Collects `count` consecutive frames through Sample, from `first` up to `first + count - 1`.
    std::vector<std::int16_t> Samples(std::uint32_t first, std::uint32_t count) {
        std::vector<std::int16_t> s;
        for (std::uint32_t f = first; f < first + count; ++f) s.push_back(Sample(f));
        return s;
    }
};

TEST_F(EditCommandsTest, CutCopyPasteUndoAndRedoFromTheirKeys) {
    Tmainform& w = StartCommands();
    Load(Tone("edit.wav", 3));
    TWaveView& v = w.View();
    // Taken before the cut: the first 64 frames of the second that is cut, which the paste at
    // frame 1000 must reproduce.
    const auto cutPiece = Samples(44100, 64);
    SelectMs("000:01.000", "000:02.000");
    // At 44100 frames per second, 1 s to 2 s is the half-open range [44100, 88200).
    ASSERT_EQ(v.selStart(), 44100u);
    ASSERT_EQ(v.selEnd(), 88200u);

    Key(Qt::Key_C, Qt::ControlModifier);
    WaitIdle();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("audio/wav")));
    EXPECT_TRUE(w.PasteAction->isEnabled());

    // Cut: at once, before the operation ends, the view is a second shorter and the cursor sits
    // where the selection began.
    const std::uint32_t visible = v.visibleFrames();
    // The view and the scroll page shrink by the 44100 cut frames while the document is still
    // Busy, so the display changes before the worker finishes.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(w.Document().Busy());
    EXPECT_EQ(v.visibleFrames(), visible - 44100);
    EXPECT_EQ(w.Scroll->pageStep(), static_cast<int>(visible - 44100));
    EXPECT_FALSE(v.hasSelection());
    EXPECT_EQ(v.cursorFrame(), 44100u);
    EXPECT_EQ(w.CurLabel->text(), "00:01.000");
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    EXPECT_FALSE(w.CutAction->isEnabled());
    WaitIdle();
    // 3 s is 132300 frames; removing one second leaves 88200.
    EXPECT_EQ(w.Document().Frames(), 88200u);
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_FALSE(w.RedoAction->isEnabled());

    Key(Qt::Key_Z, Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 132300u);
    EXPECT_TRUE(w.RedoAction->isEnabled());
    // Shift+Ctrl+Z is redo; it cuts the second again and empties the redo side.
    Key(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 88200u);
    EXPECT_FALSE(w.RedoAction->isEnabled());

    // Paste goes in at the cursor, even with a selection elsewhere.
    v.SetCursorFrame(1000);
    v.SetSelection(0, 10, true);
    Key(Qt::Key_V, Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 132300u);
    EXPECT_EQ(Samples(1000, 64), cutPiece);
}

TEST_F(EditCommandsTest, CutWhileAnotherOperationRunsLeavesTheViewAlone) {
    Tmainform& w = StartCommands();
    Load(Tone("busy.wav", 20));
    TWaveView& v = w.View();
    SelectMs("000:01.000", "000:02.000");
    const std::uint32_t visible = v.visibleFrames();
    const int page = w.Scroll->pageStep();
    // Reverse keeps the document Busy, so Cut and Delete run during another operation; the view,
    // the page step and the selection must not change.
    w.Document().Reverse();
    ASSERT_TRUE(w.Document().Busy());
    for (QAction* command : {w.CutAction, w.DeleteAction}) {
        command->trigger();
        EXPECT_EQ(v.visibleFrames(), visible);
        EXPECT_EQ(w.Scroll->pageStep(), page);
        EXPECT_TRUE(v.hasSelection());
        EXPECT_TRUE(w.CreateRingtone->isEnabled());
    }
    WaitIdle();
    // The length is still 20 s after the reversal, so neither refused command ran once the
    // document was free.
    EXPECT_EQ(w.Document().Frames(), 20u * 44100);
    // Once idle, Delete removes the selection like Cut, without the clipboard.
    w.DeleteAction->trigger();
    EXPECT_EQ(v.visibleFrames(), visible - 44100);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 19u * 44100);
}

TEST_F(EditCommandsTest, CommandsDuringAnOperationSayPleaseWaitInsteadOfDroppingThem) {
    Tmainform& w = StartCommands();
    Load(Tone("wait.wav", 30));
    SelectMs("000:01.000", "000:02.000");
    // The first reversal runs to the end so that Save is enabled; the second one keeps the
    // document busy while the commands below arrive.
    w.ReverseAction->trigger();
    WaitIdle();
    ASSERT_TRUE(w.SaveAction->isEnabled());
    w.ReverseAction->trigger();
    ASSERT_TRUE(w.Document().Busy());
    commandDialogs.shown.clear();
    // Ctrl+S and the six actions make seven commands, and each gets its own "Please wait"
    // confirmation.
    Key(Qt::Key_S, Qt::ControlModifier);  // Modified is the worker's while it runs
    for (QAction* command : {w.CopyAction, w.NormalizationAction, w.FadeInAction, w.UndoAction,
                             w.PlayAction, w.SelectAllAction})
        command->trigger();
    EXPECT_EQ(commandDialogs.Texts("Confirmation"),
              std::vector<std::string>(7, "Please wait. Operation in progress..."));
    // No effect dialog opens while the document is busy, so Normalization and Fade In never ask
    // for parameters.
    EXPECT_TRUE(commandDialogs.Texts("EffectParameter").empty());
    WaitIdle();
    EXPECT_TRUE(w.Selection().Active());
    // Only the two reversals reached the undo stack.
    EXPECT_EQ(w.Document().UndoStack().Count(), 2u);
}

TEST_F(EditCommandsTest, TheEffectDialogProposesHoldsItsBoundsAndCancels) {
    Tmainform& w = StartCommands();
    Load(Tone("fx.wav", 1));
    const auto original = Samples(0, 200);

    // Amplify (Decrease) proposes 10; typing 250 gives 200, twice as loud.
    commandDialogs.Type("250");
    w.AmplifyDAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 1u);
    EXPECT_EQ(commandDialogs.effects[0].caption, "Amplify (whole audio)");
    EXPECT_EQ(commandDialogs.effects[0].group, "Amplify (%)");
    EXPECT_EQ(commandDialogs.effects[0].proposed, "10");
    const auto louder = Samples(0, 200);
    for (std::size_t i = 0; i < original.size(); ++i) ASSERT_EQ(louder[i], 2 * original[i]) << i;

    // Amplify (Increase) proposes 101; Cancel changes nothing.
    const std::size_t undo = w.Document().UndoStack().Count();
    // nullopt answers the dialog with Cancel: no operation starts, the undo count stays the same
    // and the audio stays as it was.
    commandDialogs.Type(std::nullopt);
    w.AmplifyIAction->trigger();
    EXPECT_FALSE(w.Document().Busy());
    ASSERT_EQ(commandDialogs.effects.size(), 2u);
    EXPECT_EQ(commandDialogs.effects[1].proposed, "101");
    EXPECT_EQ(w.Document().UndoStack().Count(), undo);
    EXPECT_EQ(Samples(0, 200), louder);

    // Normalization proposes 95; typing 120 gives 100: the loudest sample at full scale.
    commandDialogs.Type("120");
    w.NormalizationAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 3u);
    EXPECT_EQ(commandDialogs.effects[2].caption, "Normalization settings (whole audio)");
    EXPECT_EQ(commandDialogs.effects[2].group, "Normalization (%)");
    EXPECT_EQ(commandDialogs.effects[2].proposed, "95");
    // A peak of at least 32767 is full 16-bit scale, so the value typed above was capped at 100 %.
    EXPECT_GE(w.Document().Peak(), 32767);
    EXPECT_TRUE(commandDialogs.shown.empty());
}

TEST_F(EditCommandsTest, InsertSilenceGoesInAtTheCursorAndRefusesNothingOrTooMuch) {
    Tmainform& w = StartCommands();
    Load(Tone("gap.wav", 1));
    const auto after = Samples(1000, 16);
    // The cursor is at frame 1000 and the selection is elsewhere; the silence must go in at the
    // cursor.
    w.View().SetCursorFrame(1000);
    w.View().SetSelection(30000, 40000, true);  // the cursor counts, not the selection

    // An empty answer takes the proposal of 500 ms, which is 22050 frames at 44100 Hz.
    commandDialogs.Type("");  // the proposal, 500 ms
    w.SilenceAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 1u);
    EXPECT_EQ(commandDialogs.effects[0].caption, "Silence Duration");
    EXPECT_EQ(commandDialogs.effects[0].group, "Silence (ms)");
    EXPECT_EQ(commandDialogs.effects[0].proposed, "500");
    // Frames 1000 to 23049 are now zero, and the samples that were at 1000 have moved to 23050.
    EXPECT_EQ(w.Document().Frames(), 44100u + 22050);
    EXPECT_EQ(Samples(1000, 16), std::vector<std::int16_t>(16, 0));
    EXPECT_EQ(Sample(1000 + 22049), 0);
    EXPECT_EQ(Samples(1000 + 22050, 16), after);

    // Nothing, less than nothing, and more than a working copy can hold are refused.
    for (const char* typed : {"0", "-20", "999999999"}) {
        SCOPED_TRACE(typed);
        commandDialogs.shown.clear();
        commandDialogs.Type(typed);
        w.SilenceAction->trigger();
        EXPECT_FALSE(w.Document().Busy());
        const auto errors = commandDialogs.Texts("Error");
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 is a prefix test: it returns 0 only when the message starts with
        // the text.
        EXPECT_EQ(errors[0].rfind("The silence must last from 1 to ", 0), 0u) << errors[0];
    }
    EXPECT_EQ(w.Document().Frames(), 44100u + 22050);
}

TEST_F(EditCommandsTest, FadesReverseAndInvertChangeTheAudio) {
    Tmainform& w = StartCommands();
    Load(Tone("turn.wav", 1, 1));
    const auto original = Samples(0, 44100);

    w.InvertAction->trigger();
    WaitIdle();
    // Invert negates every sample.
    EXPECT_EQ(Sample(1234), -original[1234]);
    w.ReverseAction->trigger();
    WaitIdle();
    // Reversing the inverted audio puts the negated last frame (44099) at frame 0, and the negated
    // first frame at 44099.
    EXPECT_EQ(Sample(0), -original[44099]);
    EXPECT_EQ(Sample(44099), -original[0]);

    // A fade in over the first half second: silent at its start, whole at its end; the
    // selection stays for the next command.
    SelectMs("000:00.000", "000:00.500");
    w.FadeInAction->trigger();
    WaitIdle();
    EXPECT_EQ(w.Selection().Selection(), (TSelection{0, 22050, true}));
    EXPECT_TRUE(w.CreateRingtone->isEnabled());
    EXPECT_TRUE(w.sel->isChecked());
    EXPECT_EQ(Sample(0), 0);
    // Frame 30000 lies past the fade, so it still holds the reversed and inverted value, taken
    // from index 44099 - 30000.
    EXPECT_EQ(Sample(30000), -original[44099 - 30000]);
}

TEST_F(EditCommandsTest, EffectsActOnTheSelectionWhenThereIsOneAndKeepIt) {
    Tmainform& w = StartCommands();
    Load(Tone("part.wav", 1, 1));
    const auto original = Samples(0, 44100);
    // 0.1 s is 4410 frames and 0.2 s is 8820, exclusive, so the selection covers 4410 to 8819.
    SelectMs("000:00.100", "000:00.200");  // frames 4410 … 8819
    const TSelection part{4410, 8820, true};
    ASSERT_EQ(w.Selection().Selection(), part);

    w.InvertAction->trigger();
    WaitIdle();
    // The frames just outside the selection, 4409 and 8820, show that Invert stops exactly at its
    // bounds.
    EXPECT_EQ(Sample(4409), original[4409]);
    EXPECT_EQ(Sample(4410), -original[4410]);
    EXPECT_EQ(Sample(8819), -original[8819]);
    EXPECT_EQ(Sample(8820), original[8820]);
    EXPECT_EQ(w.FeedbackLabel->text(), "Inverted the selection");
    EXPECT_EQ(w.Selection().Selection(), part);

    w.ReverseAction->trigger();
    WaitIdle();
    // Reversing within the selection swaps its ends: frame 4410 receives the inverted value that
    // was at 8819.
    EXPECT_EQ(Sample(4410), -original[8819]);
    EXPECT_EQ(Sample(8819), -original[4410]);
    EXPECT_EQ(Sample(9000), original[9000]);
    EXPECT_EQ(w.Selection().Selection(), part);

    // The dialog says what it acts on; Amplify doubles the selection only.
    commandDialogs.Type("200");
    w.AmplifyIAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 1u);
    EXPECT_EQ(commandDialogs.effects[0].caption, "Amplify (selection)");
    // 200 % doubles the selected frame; frame 100, outside the selection, is unchanged.
    EXPECT_EQ(Sample(4410), -2 * original[8819]);
    EXPECT_EQ(Sample(100), original[100]);
    // Fade out right after, on the same selection.
    w.FadeOutAction->trigger();
    WaitIdle();
    // The fade out ends in silence on the last selected frame; the next frame is untouched.
    EXPECT_EQ(Sample(8819), 0);
    EXPECT_EQ(Sample(8820), original[8820]);

    // Without a selection they take the whole audio.
    w.DeselectAllAction->trigger();
    // With no selection, Invert also negates frames 100 and 40000, which lie outside the earlier
    // selection.
    w.InvertAction->trigger();
    WaitIdle();
    EXPECT_EQ(Sample(100), -original[100]);
    EXPECT_EQ(Sample(40000), -original[40000]);
    EXPECT_EQ(w.FeedbackLabel->text(), "Inverted the whole audio");
}

}  // namespace
}  // namespace kestrune::test
