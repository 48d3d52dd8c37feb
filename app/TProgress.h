#pragma once

// The progress dialog of long operations: caption "Operation in progress...", one progress bar
// from 0 to 100, and a Cancel button only for work that can be cancelled (it is hidden
// otherwise). The main window shows it without making it modal and centres it over itself; it
// never takes the keyboard, so Escape in the main window is the keyboard's way to Cancel.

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

    QLabel* ActivityLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelButton;

  signals:
    void cancelled();
};

}  // namespace kestrune
