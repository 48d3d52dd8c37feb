/*
 * Builds a fixed-size, non-modal window with a label, a 0 to 100 bar and a hidden Cancel button
 * whose clicks come out as cancelled. SetActivity elides the label, SetCancellable shows or hides
 * the button, and setVisible refuses to show the window over another modal widget.
 */
#include "app/TProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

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
    ActivityLabel = new QLabel(this);
    ActivityLabel->setObjectName(QStringLiteral("ActivityLabel"));
    ActivityLabel->setGeometry(16, 2, 273, 18);
    ActivityLabel->setTextFormat(Qt::PlainText);
    ActivityLabel->setAccessibleName(QStringLiteral("Activity"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar->setGeometry(16, 22, 273, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(QStringLiteral("Cancel"));
    // Clicking Cancel does not take the keyboard from the main window either.
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->setGeometry(214, 50, 75, 25);
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, &TProgress::cancelled);
}

void TProgress::SetActivity(const QString& text) {
    // Shortened in the middle to the label's width, so both the start and the end of a long name
    // stay visible.
    const QString shown =
        ActivityLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, ActivityLabel->width());
    // An unchanged text leaves the label and its accessible name untouched.
    if (ActivityLabel->text() == shown) return;
    ActivityLabel->setText(shown);
    // The accessible name keeps the full text; an empty text falls back to "Activity".
    ActivityLabel->setAccessibleName(text.isEmpty() ? QStringLiteral("Activity") : text);
}

void TProgress::setVisible(bool visible) {
    const QWidget* modal = QApplication::activeModalWidget();
    // Only showing is refused, and the dialog being the active modal widget itself does not count.
    if (visible && modal != nullptr && modal != this) return;
    QDialog::setVisible(visible);
}

void TProgress::SetCancellable(bool cancellable) {
    CancelButton->setVisible(cancellable);
}

}  // namespace kestrune
