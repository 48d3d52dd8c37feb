#pragma once

// Which of the window's commands can be used, derived from the window's situation alone. The
// window describes its situation (the document, the selection, the clipboard, playback) and
// applies what DeriveCommandState answers to every action and control; no handler switches a
// command by hand. A command that is enabled always does something or says why it cannot
// (an operation in progress: "Please wait. Operation in progress...").
//
// Pure functions; no Qt.

#include <cstdint>

namespace kestrune {

// Where the document stands, as the window sees it.
enum class TDocumentSituation {
    Absent,   // nothing is shown (the start, after Close, after a first load that failed)
    Loading,  // a first file loads: nothing is shown yet
    Busy,     // a document is shown and an operation runs (another file loading included)
    Ready,    // a document is shown and idle
};

struct TWindowSituation {
    TDocumentSituation document = TDocumentSituation::Absent;
    bool selection = false;       // an active, non-empty selection
    bool clipboardAudio = false;  // the clipboard holds wave data
    bool playing = false;
    bool looping = false;  // playback loops the selection
    bool canUndo = false;
    bool canRedo = false;
    bool modified = false;
    bool analysing = false;  // the chorus finder runs
    // The running document operation can be cancelled: a load, a save or "Create!".
    bool cancellable = false;
    bool phoneReachable = false;   // KDE Connect lists a reachable paired phone
    bool ringtoneWritten = false;  // "Create!" has written a ringtone in this window
    bool sendingToPhone = false;   // a ringtone is on its way to a phone
};

// One flag per command (and per control that is not an action's own widget).
struct TCommandState {
    // File
    bool open = false, close = false, save = false, saveAs = false, createRingtone = false;
    // View
    bool zoom = false, scaleFormat = false;
    // Edit
    bool undo = false, redo = false, cut = false, copy = false, paste = false, deleteRange = false,
         selectAll = false, deselectAll = false;
    // Playback; `looping` is the Loop toggle's checked state
    bool play = false, stop = false, pause = false, playEdges = false, loop = false,
         looping = false;
    // Effects; clean edges: snap to zero crossings and trim silence
    bool fades = false, wholeEffects = false, insertSilence = false, normalizeLoudness = false,
         cleanEdges = false;
    // The selection panel's loudness: shown with a document; current while it is idle (an
    // operation may be changing the audio it describes: it is dimmed until measured again).
    bool loudness = false, loudnessCurrent = false;
    // Selection controls: the time fields, the box, the two pick buttons
    bool selectionFields = false, pickTimes = false;
    // The chorus finder, and Escape (stops playback or the finder)
    bool suggest = false, cancel = false;
    // "Send to phone": shown only while a phone is reachable, usable once there is a ringtone
    // to send and none is on its way
    bool sendToPhoneShown = false, sendToPhone = false;
    // Always there
    bool help = true, units = true, exit = true;
    friend bool operator==(const TCommandState&, const TCommandState&) = default;
};

TCommandState DeriveCommandState(const TWindowSituation& situation);

}  // namespace kestrune
