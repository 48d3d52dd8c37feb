/*
 * Asks whether a modified document should be saved and holds the continuation until the save
 * reports back: Ask stores it, and OperationFinished runs it or drops it.
 */
#include "app/UnsavedChanges.h"

#include <utility>

#include "view/IConfirm.h"

namespace kestrune {

UnsavedChanges::UnsavedChanges(IConfirm& confirm, std::function<bool()> save)
    : confirm(confirm), save(std::move(save)) {}

void UnsavedChanges::Ask(bool modified, std::function<void()> then) {
    // A new request drops any continuation still waiting on an earlier save.
    pending = nullptr;
    if (!modified) {
        then();
        return;
    }
    switch (confirm.ConfirmYesNoCancel("Would you like to save changes?")) {
        case TModalResult::No:
            then();
            return;
        case TModalResult::Cancel:
            return;
        case TModalResult::Yes:
            // The continuation is kept before the save starts: a save may report back at once.
            pending = std::move(then);
            // A save that never starts leaves nothing waiting.
            if (!save()) pending = nullptr;
            return;
    }
}

void UnsavedChanges::OperationFinished(bool succeeded) {
    // Cleared before running, so a second report runs nothing.
    auto then = std::exchange(pending, nullptr);
    if (succeeded && then) then();
}

}  // namespace kestrune
