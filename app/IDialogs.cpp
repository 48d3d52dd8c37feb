/*
 * Default implementations built on the abstract dialogs: Save As falls back to SaveFile, and the
 * IConfirm and IDocumentUI calls become MessageDlg or MessageBox.
 */
#include "app/IDialogs.h"

namespace kestrune {

std::optional<std::string> IDialogs::SaveFileTyped(const std::string& filter,
                                                   const std::string& fileName,
                                                   const std::function<void(int)>&) {
    // The type callback is never called here.
    return SaveFile(filter, fileName);
}

TModalResult IDialogs::ConfirmYesNoCancel(const std::string& text) {
    switch (MessageDlg(text, TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel)) {
        case TDlgResult::Yes:
            return TModalResult::Yes;
        case TDlgResult::No:
            return TModalResult::No;
        // OK cannot come from these buttons; Cancel, or closing without a choice, answers Cancel.
        default:
            return TModalResult::Cancel;
    }
}

void IDialogs::ShowError(const std::string& message) {
    MessageDlg(message, TMsgDlgType::Error, mbOK);
}

void IDialogs::ShowWarning(const std::string& text, const std::string& caption) {
    MessageBox(text, caption, TMsgIcon::Warning);
}

}  // namespace kestrune
