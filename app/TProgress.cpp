#include "app/TProgress.h"

#include <QProgressBar>

namespace kestrune {

TProgress::TProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TProgress"));
    setWindowTitle(QStringLiteral("Operation in progress..."));
    setAccessibleName(windowTitle());
    setModal(false);
    // Operations never block the main window's input: showing the dialog leaves the keyboard
    // (and so the shortcuts) with the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setFixedSize(304, 87);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar->setGeometry(16, 32, 273, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
}

}  // namespace kestrune
