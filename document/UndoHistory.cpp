// The document's undo history: two stacks of working files.

#include <exception>

#include "document/Twavefile.h"
#include "platform/FailureText.h"

namespace kestrune {

void Twavefile::TakeSnapshot() {
    undoStack.Push(workFile);
    // The redo history goes only when the edit commits: a failed edit changes nothing, and the
    // edits it would have replaced can still be redone.
    modified = true;
    RaiseOnAction(true, false);
}

void Twavefile::Undo() {
    if (busy || undoStack.IsEmpty()) return;
    SwapWorkFile(redoStack, undoStack);
}

void Twavefile::Redo() {
    if (busy || redoStack.IsEmpty()) return;
    SwapWorkFile(undoStack, redoStack);
}

void Twavefile::SwapWorkFile(TStack& pushOnto, TStack& popFrom) {
    pushOnto.Push(workFile);
    workFile = popFrom.Pop();
    if (onReleasing && current) onReleasing(*this);
    SetCurrent(nullptr);
    bool reopened = false;
    try {
        SetCurrent(std::make_unique<TLargeFile>(workFile, false));
        std::uint8_t h[TLargeFile::HeaderSize];
        current->readheader(h);
        ApplyHeader(h);
        reopened = true;
    } catch (const std::exception&) {
        // The file of a failed edit may be missing or incomplete: never keep a released store.
        SetCurrent(nullptr);
        ready = false;
        window.CancelCapture();
        window.ShowError(FailureText(std::current_exception()));
    }
    if (reopened) {
        operation = TOperation::RebuildIndex;
        RunOperation();
    }
    SaveManifest();
    if (OnAction) OnAction(*this, !undoStack.IsEmpty(), !redoStack.IsEmpty());
}

}  // namespace kestrune
