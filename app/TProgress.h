#pragma once

// The progress dialog of long operations: caption "Operation in progress...", one progress bar
// from 0 to 100, no buttons. The main window shows it without making it modal and centres it over
// itself; the operation cannot be cancelled from it.

#include <QDialog>

class QProgressBar;

namespace kestrune {

class TProgress : public QDialog {
    Q_OBJECT

  public:
    explicit TProgress(QWidget* parent = nullptr);

    QProgressBar* ProgressBar;
};

}  // namespace kestrune
