#pragma once

// What the version check shows the person at the window, and the browser it opens. The window
// answers with Qt message boxes and QDesktopServices; tests answer from a script.
//
// Threads: the version check calls these on the UI thread only.

#include <QString>
#include <QUrl>

namespace kestrune {

class IUpdateDialogs {
  public:
    virtual ~IUpdateDialogs() = default;
    // Error message box: error icon, caption "Error", OK button.
    virtual void ShowError(const QString& text) = 0;
    // Confirmation box: question icon, caption "Confirm", Yes and No buttons. True for Yes;
    // closing the box without a choice answers No.
    virtual bool ConfirmYesNo(const QString& text) = 0;
    // Plain message box: question icon, the application's title as caption, OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Opens `url` in the desktop's browser.
    virtual void OpenUrl(const QUrl& url) = 0;
};

}  // namespace kestrune
