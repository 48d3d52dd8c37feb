#pragma once

// The window's message boxes and file dialogs behind one seam: QtDialogs shows real Qt dialogs,
// tests answer from a script. It also serves the document (IDocumentUI) and the view (IConfirm),
// whose questions and messages become the same standard dialogs.
//
// Threads: UI thread only.

#include <functional>
#include <optional>
#include <string>

#include "document/IDocumentUI.h"
#include "view/IConfirm.h"

namespace kestrune {

// The two kinds of standard message dialog: Confirmation (question icon, caption "Confirm") and
// Error (error icon, caption "Error").
enum class TMsgDlgType { Confirmation, Error };

// Buttons of a standard message dialog, combined with |.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// The button that closed a standard message dialog.
enum class TDlgResult { Yes, No, OK, Cancel };

// The icon of a plain message box.
enum class TMsgIcon { None, Information, Warning, Error, Question };

class IDialogs : public IDocumentUI, public IConfirm {
  public:
    // A modal standard message dialog with `buttons`. Closing it without a choice answers Cancel
    // when Cancel is offered, otherwise No when No is offered, otherwise OK.
    virtual TDlgResult MessageDlg(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons) = 0;
    // A modal plain message box with one OK button, its own caption and `icon`.
    virtual void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) = 0;

    // File-open dialog with a filter of "description|patterns|description|patterns…" pairs
    // (patterns separated by ';'), the first pair selected. The chosen full path, or nothing.
    virtual std::optional<std::string> OpenFile(const std::string& filter) = 0;
    // File-save dialog with the same kind of filter, proposing `fileName`. The chosen full path,
    // or nothing.
    virtual std::optional<std::string> SaveFile(const std::string& filter,
                                                const std::string& fileName) = 0;
    // The same file-save dialog for Save As: while it is open, `typeChanged` runs with the
    // 1-based index of every filter entry the person picks, and once more with the one chosen
    // when the dialog closes with a name. By default it shows SaveFile and reports nothing.
    virtual std::optional<std::string> SaveFileTyped(const std::string& filter,
                                                     const std::string& fileName,
                                                     const std::function<void(int)>& typeChanged);
    // Folder-browse dialog; the chosen folder, or nothing.
    virtual std::optional<std::string> BrowseFolder(const std::string& caption) = 0;
    // The effect parameter dialog, prepared with both captions, the initial value and the bounds
    // (minimum = maximum = 0: unbounded), shown modally. The value on OK, nothing on Cancel.
    virtual std::optional<int> EffectParameter(const std::string& caption, const std::string& group,
                                               int value, int maximum, int minimum) = 0;

    // Opens `url` (a web address, or a file:// address of a folder) with the desktop's viewer;
    // whether a viewer could be started.
    virtual bool OpenUrl(const std::string& url) = 0;

    // IConfirm: the confirmation dialog with Yes, No and Cancel.
    TModalResult ConfirmYesNoCancel(const std::string& text) override;
    // IDocumentUI: the standard error dialog with OK.
    void ShowError(const std::string& message) override;
    // IDocumentUI: a plain message box with the warning icon.
    void ShowWarning(const std::string& text, const std::string& caption) override;
};

}  // namespace kestrune
