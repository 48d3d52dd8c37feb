#pragma once

// The question asked before a modified document goes (Close, opening another file, a drop,
// closing the window): "Would you like to save changes?". No goes on at once; Yes starts the
// save as the operation it is and goes on only once the save has succeeded; Cancel, a save that
// does not start (no name chosen) and a save that fails keep the document and go on nowhere.
// Nothing waits: what comes after the question is kept here until the document reports back.
//
// Threads: UI thread only.

#include <functional>

namespace kestrune {

class IConfirm;

class UnsavedChanges {
  public:
    // `save` starts saving the document (the window's Save, which may ask for a name) and says
    // whether a save started.
    UnsavedChanges(IConfirm& confirm, std::function<bool()> save);
    UnsavedChanges(const UnsavedChanges&) = delete;
    UnsavedChanges& operator=(const UnsavedChanges&) = delete;

    // Runs `then` now when the document is not `modified` or the answer is No; after the save
    // when the answer is Yes. A request while a save is awaited replaces the earlier one.
    void Ask(bool modified, std::function<void()> then);
    // The document's operation has ended: after the awaited save's success, what was waiting
    // runs; after its failure it is dropped.
    void OperationFinished(bool succeeded);
    // A save started by Yes has not reported back yet.
    bool Waiting() const noexcept { return static_cast<bool>(pending); }

  private:
    IConfirm& confirm;
    std::function<bool()> save;
    std::function<void()> pending;
};

}  // namespace kestrune
