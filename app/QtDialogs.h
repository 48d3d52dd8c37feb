#pragma once

// The dialog seam over Qt: standard message dialogs as QMessageBox, the file dialogs as
// QFileDialog, the effect parameter dialog as Tfilterform. Each dialog is owned by the active
// window (none when no window is active).

#include <QString>
#include <QStringList>
#include <memory>

#include "app/IDialogs.h"

namespace kestrune {

class Tfilterform;

// Create after the QApplication and destroy before it.
class QtDialogs : public IDialogs {
  public:
    // Creates the effect parameter dialog, kept for every later use.
    QtDialogs();
    ~QtDialogs() override;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    TDlgResult MessageDlg(const std::string& text, TMsgDlgType type,
                          TMsgDlgButtons buttons) override;
    void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) override;
    std::optional<std::string> OpenFile(const std::string& filter) override;
    std::optional<std::string> SaveFile(const std::string& filter,
                                        const std::string& fileName) override;
    std::optional<std::string> SaveFileTyped(const std::string& filter, const std::string& fileName,
                                             const std::function<void(int)>& typeChanged) override;
    std::optional<std::string> BrowseFolder(const std::string& caption) override;
    std::optional<int> EffectParameter(const std::string& caption, const std::string& group,
                                       int value, int maximum, int minimum) override;
    bool OpenUrl(const std::string& url) override;
    // Ends a pointer drag in progress: the widget holding the mouse lets it go.
    void CancelCapture() override;

    // "desc|*.a;*.b|desc2|*.c" → {"desc (*.a *.b)", "desc2 (*.c)"}: the filter as Qt's file
    // dialogs take it. Empty patterns are dropped.
    static QStringList QtFilters(const std::string& filter);

  private:
    std::unique_ptr<Tfilterform> filterform;
};

}  // namespace kestrune
