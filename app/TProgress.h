#pragma once

// The progress dialog of long operations: caption "Operation in progress...", one progress bar
// from 0 to 100, and a Cancel button only for work that can be cancelled (it is hidden
// otherwise). The main window shows it without making it modal and centres it over itself; it
// never takes the keyboard, so Escape in the main window is the keyboard's way to Cancel. It never
// covers a modal dialog (an error box and its OK button): while one is up it stays hidden.
//
// Threads: UI thread only.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrune {

class TProgress : public QDialog {
    Q_OBJECT

  public:
    explicit TProgress(QWidget* parent = nullptr);

    // Shows or hides the Cancel button.
    void SetCancellable(bool cancellable);
    // What runs ("Loading NAME…"), above the bar.
    void SetActivity(const QString& text);

    // Showing does nothing while another modal dialog is up; hiding always hides.
    void setVisible(bool visible) override;

    QLabel* ActivityLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelButton;

  signals:
    void cancelled();
};

}  // namespace kestrune
