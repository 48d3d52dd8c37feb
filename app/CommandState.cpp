#include "app/CommandState.h"

namespace kestrune {

TCommandState DeriveCommandState(const TWindowSituation& s) {
    TCommandState c;
    // While an operation runs on a shown document, its commands stay where they are and say
    // "Please wait" when used; with nothing shown there is nothing to act on.
    const bool shown =
        s.document == TDocumentSituation::Ready || s.document == TDocumentSituation::Busy;
    const bool selected = shown && s.selection;

    c.open = true;
    c.close = shown;
    c.save = shown && s.modified;
    c.saveAs = shown;
    c.createRingtone = selected;

    c.zoom = shown;
    c.scaleFormat = false;  // the scale format has no choices yet

    c.undo = shown && s.canUndo;
    c.redo = shown && s.canRedo;
    c.cut = c.copy = c.deleteRange = selected;
    c.paste = shown && s.clipboardAudio;
    c.selectAll = shown;
    c.deselectAll = selected;

    c.play = shown && !s.playing;
    c.stop = c.pause = s.playing;
    c.playEdges = selected;
    // Loop plays the selection; while it loops, the toggle stops it whatever is selected.
    c.looping = shown && s.playing && s.looping;
    c.loop = selected || c.looping;

    c.fades = selected;
    c.wholeEffects = shown;
    c.insertSilence = shown;
    c.normalizeLoudness = shown;

    c.loudness = shown;
    c.loudnessCurrent = s.document == TDocumentSituation::Ready;
    c.cleanEdges = selected;

    c.suggest = shown && !s.analysing;
    c.cancel = s.playing || s.analysing || s.cancellable;

    // The ringtone is a file of its own: sending it needs nothing of the document.
    c.sendToPhoneShown = s.phoneReachable;
    c.sendToPhone = s.phoneReachable && s.ringtoneWritten && !s.sendingToPhone;

    c.selectionFields = shown;
    c.pickTimes = shown;
    return c;
}

}  // namespace kestrune
