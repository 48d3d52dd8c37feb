// Tmainform: opening and closing files, the document labels, and the window's side of long
// operations (progress, onReady).

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>

#include "app/IDialogs.h"
#include "app/TProgress.h"
#include "app/TimeDisplay.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

QString NameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The file's name without its folder and without its extension (from the last dot on; a name
// without a dot is kept whole).
QString BaseNameOf(const std::string& path) {
    const QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

}  // namespace

void Tmainform::OpenActionExecute() {
    const auto name = dialogs.OpenFile(OpenFilter);
    if (!name) return;
    if (RefuseWhileBusy()) return;
    if (SmplAction->isChecked())
        SetFields(SamplesFieldText(0), SamplesFieldText(0));
    else
        SetFields(TimeFieldText(0), TimeFieldText(0));
    if (document->Ready()) StopActionExecute();
    openfile(*name);
}

void Tmainform::openfile(const std::string& name) {
    // A running operation would ignore both the close and the open: change nothing.
    if (RefuseWhileBusy()) return;
    if (name == document->SourceName()) {
        dialogs.MessageBox("This file already loaded",
                           QApplication::applicationDisplayName().toStdString(), TMsgIcon::None);
        return;
    }
    if (!view->CloseDocument()) return;
    Scroll->setPageStep(0);
    Scroll->setValue(0);
    Scroll->setRange(0, 100);
    updatecaption(name);
    document->Open(name);
}

void Tmainform::updatecaption(const std::string& name) {
    const QString title = NameOf(name) + QStringLiteral(" - Kestrune");
    setWindowTitle(title);
    QApplication::setApplicationDisplayName(title);
}

void Tmainform::onLoaded() {
    view->AttachDocument(*document);
}

void Tmainform::RefreshDocumentLabels() {
    TotalLabel->setText(TotalLengthText(document->Duration()));
    const std::string& source = document->SourceName();
    SongLabel->setText(document->Title().empty() ? NameOf(source)
                                                 : QString::fromStdString(document->Title()));
    ArtistLabel->setText(QString::fromStdString(document->Artist()));
    FilenameEdit->setText(BaseNameOf(source));
}

void Tmainform::onReady() {
    // The scroll bar's page never exceeds the document; its range ends where the page does.
    const auto frames = static_cast<int>(std::min<std::uint32_t>(document->Frames(), INT_MAX));
    if (Scroll->pageStep() >= 0 && Scroll->pageStep() > frames) Scroll->setPageStep(frames);
    view->Repaint();
    RefreshDocumentLabels();
    Scroll->setMaximum(std::max(frames - Scroll->pageStep(), 0));
    progress->ProgressBar->setValue(0);
    progress->hide();
    OperationFinished();
}

void Tmainform::ProgressTimerTimer() {
    const std::int32_t percent = document->Progress();
    if (percent > 0) {
        if (!progress->isVisible()) {
            progress->show();
            progress->move(geometry().center() - progress->rect().center());
        }
        progress->ProgressBar->setValue(std::min(percent, 100));
    }
    // Scrolling makes sense only when the document is longer than the page by more than 100
    // frames. The worker writes the length while an operation runs: it is read only between
    // operations, and the scroll bar keeps its state meanwhile (the view ignores it then).
    if (document->Busy()) return;
    const auto spare = static_cast<std::int32_t>(document->Frames() - 100u);
    Scroll->setEnabled(spare >= Scroll->pageStep());
}

void Tmainform::CloseActionExecute() {
    if (RefuseWhileBusy()) return;
    if (!view->CloseDocument()) return;
    setWindowTitle(QStringLiteral("Kestrune"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrune"));
    TotalLabel->setText(QStringLiteral("00:00.000"));
    SongLabel->setText(QStringLiteral("No file loaded"));
    ArtistLabel->setText(QString());
    for (QAction* action : {CutAction, CopyAction, DeleteAction, SaveSelectedAction})
        action->setEnabled(false);
}

}  // namespace kestrune
