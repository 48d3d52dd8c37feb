#pragma once

// The version check's messages through the window's dialog seam: its error, its Yes/No question,
// its plain message (question icon, the application's title as caption) and the browser.

#include "update/IUpdateDialogs.h"

namespace kestrune {

class IDialogs;

class UpdateDialogs : public IUpdateDialogs {
  public:
    explicit UpdateDialogs(IDialogs& dialogs) : dialogs(dialogs) {}

    void ShowError(const QString& text) override;
    bool ConfirmYesNo(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void OpenUrl(const QUrl& url) override;

  private:
    IDialogs& dialogs;
};

}  // namespace kestrune
