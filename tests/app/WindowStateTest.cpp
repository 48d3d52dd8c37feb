// The window's state objects on their own: the selection in frames, the commands' states derived
// from the situation, the save question that goes on only after the save.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>
#include <string>
#include <vector>

#include "app/CommandState.h"
#include "app/SelectionModel.h"
#include "app/UnsavedChanges.h"
#include "view/IConfirm.h"

namespace kestrune {
namespace {

TEST(SelectionModel, HoldsOrderedClampedFramesAndSaysWhenTheyChange) {
    SelectionModel model;
    QSignalSpy changed(&model, &SelectionModel::changed);
    // 99,990 frames: not a whole number of milliseconds at 44.1 kHz.
    model.Reset(99990);
    EXPECT_EQ(changed.count(), 0);  // nothing selected before either
    model.SelectAll();
    EXPECT_EQ(model.Selection(), (TSelection{0, 99990, true}));
    model.Set(70000, 20000, true);
    EXPECT_EQ(model.Selection(), (TSelection{20000, 70000, true}));
    model.Set(5, 200000, true);
    EXPECT_EQ(model.Selection(), (TSelection{5, 99990, true}));
    const int before = changed.count();
    model.Set(5, 99990, true);  // the same again: no event
    EXPECT_EQ(changed.count(), before);

    // Switched off, the bounds stay for the next switch on.
    model.SetActive(false);
    EXPECT_EQ(model.Selection(), (TSelection{5, 99990, false}));
    model.SetActive(true);
    EXPECT_EQ(model.Selection(), (TSelection{5, 99990, true}));
    // A shorter document (an edit, an undo) clamps; a new one starts empty.
    model.SetLimit(50000);
    EXPECT_EQ(model.Selection(), (TSelection{5, 50000, true}));
    model.Reset(0);
    EXPECT_EQ(model.Selection(), TSelection{});
    model.SelectAll();
    EXPECT_EQ(model.Selection().length(), 0u);
}

TEST(CommandState, FollowsTheDocumentTheSelectionTheClipboardAndPlayback) {
    using D = TDocumentSituation;
    const auto derive = [](D d, bool selection, bool clipboard = false, bool playing = false,
                           bool modified = false) {
        TWindowSituation s;
        s.document = d;
        s.selection = selection;
        s.clipboardAudio = clipboard;
        s.playing = playing;
        s.modified = modified;
        s.canUndo = true;
        return DeriveCommandState(s);
    };
    // Nothing shown (at the start, during a first load, after Close): only what needs no
    // document, whatever else the situation says.
    for (D d : {D::Absent, D::Loading}) {
        const TCommandState c = derive(d, true, true, false, true);
        EXPECT_TRUE(c.open && c.help && c.units && c.exit);
        EXPECT_FALSE(c.close || c.save || c.saveAs || c.createRingtone || c.zoom || c.undo ||
                     c.cut || c.copy || c.paste || c.selectAll || c.deselectAll || c.play ||
                     c.stop || c.fades || c.wholeEffects || c.insertSilence || c.selectionFields ||
                     c.pickTimes || c.playEdges || c.normalizeLoudness || c.loudness ||
                     c.loudnessCurrent);
    }
    // A document shown, idle or running an operation (its commands then say "Please wait").
    for (D d : {D::Ready, D::Busy}) {
        const TCommandState none = derive(d, false);
        EXPECT_TRUE(none.close && none.saveAs && none.zoom && none.selectAll && none.play &&
                    none.wholeEffects && none.insertSilence && none.selectionFields && none.undo &&
                    none.normalizeLoudness && none.loudness);
        // The loudness shown describes the audio only while nothing may be changing it.
        EXPECT_EQ(none.loudnessCurrent, d == D::Ready);
        EXPECT_EQ(derive(d, true, false, true).loudnessCurrent, d == D::Ready);
        EXPECT_FALSE(none.createRingtone || none.cut || none.copy || none.deleteRange ||
                     none.deselectAll || none.fades || none.playEdges || none.paste || none.save ||
                     none.stop || none.pause);
        const TCommandState some = derive(d, true, true, false, true);
        EXPECT_TRUE(some.createRingtone && some.cut && some.copy && some.deleteRange &&
                    some.deselectAll && some.fades && some.playEdges && some.paste && some.save);
        const TCommandState playing = derive(d, false, false, true);
        EXPECT_FALSE(playing.play);
        EXPECT_TRUE(playing.stop && playing.pause);
    }
    EXPECT_FALSE(derive(D::Ready, false).scaleFormat);
}

TEST(CommandState, LoopAndCleanEdgesNeedASelectionAndTheToggleIsDownOnlyWhileLooping) {
    using D = TDocumentSituation;
    const struct {
        D document;
        bool selection, playing, looping;
        bool loop, loopDown, cleanEdges;
    } table[] = {
        {D::Absent, true, false, false, false, false, false},
        {D::Loading, true, true, true, false, false, false},
        {D::Ready, false, false, false, false, false, false},
        {D::Ready, true, false, false, true, false, true},
        {D::Busy, true, false, false, true, false, true},  // says "Please wait" when used
        // Playing once: Loop starts looping instead.
        {D::Ready, true, true, false, true, false, true},
        {D::Ready, true, true, true, true, true, true},
        // The selection dropped while it loops: the toggle still stops it.
        {D::Ready, false, true, true, true, true, false},
        // A stale looping flag without playback is not looping.
        {D::Ready, true, false, true, true, false, true},
    };
    for (const auto& row : table) {
        TWindowSituation s;
        s.document = row.document;
        s.selection = row.selection;
        s.playing = row.playing;
        s.looping = row.looping;
        const TCommandState c = DeriveCommandState(s);
        SCOPED_TRACE(::testing::Message() << static_cast<int>(row.document) << row.selection
                                          << row.playing << row.looping);
        EXPECT_EQ(c.loop, row.loop);
        EXPECT_EQ(c.looping, row.loopDown);
        EXPECT_EQ(c.cleanEdges, row.cleanEdges);
        // Stop, Space and Escape stop a loop as any playback.
        EXPECT_EQ(c.stop && c.cancel, row.playing);
    }
}

// "Send to phone" is there only while a phone is reachable, and usable with a ringtone written
// and no send running, whatever the document does (the ringtone is a file of its own).
TEST(CommandState, SendToPhoneFollowsThePhonesAndTheRingtoneNotTheDocument) {
    struct Case {
        bool reachable, written, sending, shown, enabled;
    };
    for (const Case c :
         {Case{false, true, false, false, false}, Case{true, false, false, true, false},
          Case{true, true, true, true, false}, Case{true, true, false, true, true}}) {
        for (const TDocumentSituation d : {TDocumentSituation::Absent, TDocumentSituation::Busy}) {
            TWindowSituation s;
            s.document = d;
            s.phoneReachable = c.reachable;
            s.ringtoneWritten = c.written;
            s.sendingToPhone = c.sending;
            const TCommandState state = DeriveCommandState(s);
            EXPECT_EQ(state.sendToPhoneShown, c.shown);
            EXPECT_EQ(state.sendToPhone, c.enabled);
        }
    }
}

struct ScriptedConfirm : IConfirm {
    std::deque<TModalResult> answers;
    std::vector<std::string> questions;
    TModalResult ConfirmYesNoCancel(const std::string& text) override {
        questions.push_back(text);
        const TModalResult a = answers.front();
        answers.pop_front();
        return a;
    }
};

TEST(UnsavedChanges, GoesOnAtOnceAfterNoAfterASuccessfulSaveOrNever) {
    ScriptedConfirm confirm;
    int saves = 0;
    bool saveStarts = true;
    UnsavedChanges guard(confirm, [&] {
        ++saves;
        return saveStarts;
    });
    int goneOn = 0;
    const auto then = [&] { ++goneOn; };

    guard.Ask(false, then);  // nothing to save: no question
    EXPECT_EQ(goneOn, 1);
    EXPECT_TRUE(confirm.questions.empty());

    confirm.answers = {TModalResult::No, TModalResult::Cancel};
    guard.Ask(true, then);
    EXPECT_EQ(goneOn, 2);
    guard.Ask(true, then);
    EXPECT_EQ(goneOn, 2);
    EXPECT_EQ(confirm.questions, std::vector<std::string>(2, "Would you like to save changes?"));
    EXPECT_EQ(saves, 0);

    // Yes: the save starts; nothing goes on until it reports back, and only after success.
    confirm.answers = {TModalResult::Yes, TModalResult::Yes, TModalResult::Yes};
    guard.Ask(true, then);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(guard.Waiting());
    EXPECT_EQ(goneOn, 2);
    guard.OperationFinished(true);
    EXPECT_EQ(goneOn, 3);
    EXPECT_FALSE(guard.Waiting());
    guard.OperationFinished(true);  // a later operation runs nothing again
    EXPECT_EQ(goneOn, 3);

    guard.Ask(true, then);
    guard.OperationFinished(false);  // the save failed: the document stays
    EXPECT_EQ(goneOn, 3);
    EXPECT_FALSE(guard.Waiting());

    saveStarts = false;  // no name chosen: nothing to wait for
    guard.Ask(true, then);
    EXPECT_FALSE(guard.Waiting());
    EXPECT_EQ(goneOn, 3);
}

}  // namespace
}  // namespace kestrune
