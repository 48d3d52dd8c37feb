/*
 * Adapts the version check's four requests to the window's IDialogs: each converts its Qt text or
 * URL to std::string and forwards it, and ConfirmYesNo answers true only when the confirmation
 * dialog returns Yes.
 */
#include "app/UpdateDialogs.h"

#include <QApplication>

#include "app/IDialogs.h"

namespace kestrune {

void UpdateDialogs::ShowError(const QString& text) {
    dialogs.ShowError(text.toStdString());
}

bool UpdateDialogs::ConfirmYesNo(const QString& text) {
    return dialogs.MessageDlg(text.toStdString(), TMsgDlgType::Confirmation, mbYes | mbNo) ==
           TDlgResult::Yes;
}

void UpdateDialogs::ShowMessage(const QString& text) {
    dialogs.MessageBox(text.toStdString(), QApplication::applicationDisplayName().toStdString(),
                       TMsgIcon::Question);
}

void UpdateDialogs::OpenUrl(const QUrl& url) {
    dialogs.OpenUrl(url.toString().toStdString());
}

}  // namespace kestrune
