// Tmainform: opening and closing files, the document labels, and the window's side of long
// operations (progress, onReady).

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>

#include "app/ChorusSuggest.h"
#include "app/IDialogs.h"
#include "app/PlaybackControl.h"
#include "app/RingtoneExport.h"
#include "app/TProgress.h"
#include "app/TimeDisplay.h"
#include "app/Tmainform.h"
#include "app/UnsavedChanges.h"
#include "document/TimeText.h"
#include "document/Twavefile.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

// Gives the last part of the path with its extension kept; the window title uses it, and so does
// the song title when the document has no title of its own.
QString NameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The file's name without its folder and without its extension (from the last dot on; a name
// without a dot is kept whole).
QString BaseNameOf(const std::string& path) {
    const QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "music/b.c.mp3" the last dot gives "b.c"; a name that starts with its only dot, such as
    // ".wav", gives dot 0 and so an empty name.
    return dot < 0 ? name : name.left(dot);
}

}  // namespace

void Tmainform::OpenActionExecute() {
    if (RefuseWhileBusy()) return;
    // A cancelled dialog returns no value, and nothing happens.
    const auto name = dialogs.OpenFile(OpenFilter);
    if (!name) return;
    openfile(*name);
}

void Tmainform::openfile(const std::string& name) {
    // A running operation would ignore the open: change nothing.
    if (RefuseWhileBusy()) return;
    // Reopening the document's own file is refused with a message; the names are compared as exact
    // strings.
    if (document->Ready() && name == document->SourceName()) {
        dialogs.MessageBox("This file already loaded", windowTitle().toStdString(), TMsgIcon::None);
        return;
    }
    // The document shown stays until the new file has loaded (onLoaded takes it over).
    unsaved->Ask(document->Ready() && document->Modified(), [this, name] {
        // If another operation is running by then, the open is dropped, not queued.
        if (document->Busy()) return;
        // Playback stops before the document starts reading the new file.
        playback->Stop();
        document->Open(name);
        RefreshCommands();
    });
}

void Tmainform::updatecaption(const std::string& name) {
    // An empty name gives just "Kestrune"; "song.mp3" gives "song.mp3 - Kestrune".
    setWindowTitle(name.empty() ? QStringLiteral("Kestrune")
                                : NameOf(name) + QStringLiteral(" - Kestrune"));
}

void Tmainform::onLoaded() {
    // everLoaded changes the empty-state labels from "Load audio file" to "No file loaded".
    everLoaded = true;
    documentShown = true;
    // The new file starts with nothing to undo or redo.
    canUndo = canRedo = false;
    view->AttachDocument(*document);
    // The selection is reset to fit the new frame count.
    selection->Reset(document->Frames());
    FilenameEdit->setText(BaseNameOf(document->SourceName()));
}

void Tmainform::RefreshDocumentLabels() {
    // While an operation runs, the labels keep their old text; onReady calls this again once the
    // operation ends.
    if (document->Busy()) return;
    if (!document->Ready()) {
        updatecaption(std::string());
        ShowValue(TotalLabel, QStringLiteral("Total Length"), TotalLengthText(0));
        ShowValue(CurLabel, QStringLiteral("Current time"),
                  QString::fromStdString(MsToTimeText(0)));
        ShowSongTitle(everLoaded ? QStringLiteral("No file loaded")
                                 : QStringLiteral("Load audio file"));
        // "Unknown artist" shows only before any file has loaded; after that, the empty state
        // leaves the artist blank.
        ArtistLabel->setText(everLoaded ? QString() : QStringLiteral("Unknown artist"));
        return;
    }
    const std::string& source = document->SourceName();
    updatecaption(source);
    ShowValue(TotalLabel, QStringLiteral("Total Length"), TotalLengthText(document->Duration()));
    ShowSongTitle(document->Title().empty() ? NameOf(source)
                                            : QString::fromStdString(document->Title()));
    ArtistLabel->setText(QString::fromStdString(document->Artist()));
}

// Runs when an operation ends; RefreshCommands comes last so that the commands see the state that
// every earlier step left.
void Tmainform::onReady() {
    progress->ProgressBar->setValue(0);
    progress->hide();
    // An edit or an undo changes the length under the selection.
    documentShown = documentShown && document->Ready();
    // With no document ready, the selection limit is 0 frames.
    selection->SetLimit(document->Ready() ? document->Frames() : 0);
    view->Repaint();
    RefreshDocumentLabels();
    LoudnessOperationFinished();
    // OperationFinished handles the Save As name, the ringtone report and any waiting close or
    // open.
    OperationFinished();
    RefreshCommands();
}

QString Tmainform::ProgressActivity() const {
    // A running chorus search is reported ahead of any document operation.
    if (suggest->Running()) return QStringLiteral("Looking for the chorus…");
    const QString file = QFileInfo(QString::fromStdString(document->OperationFile())).fileName();
    switch (document->Operation()) {
        case TOperation::Load:
            return QStringLiteral("Loading %1…").arg(file);
        case TOperation::Export:
            // Export covers both the ringtone and the document save; the ringtone's Writing state
            // tells them apart.
            return ringtone->Current() == RingtoneExport::State::Writing
                       ? QStringLiteral("Creating %1…").arg(file)
                       : QStringLiteral("Saving %1…").arg(file);
        case TOperation::RebuildIndex:
            return QStringLiteral("Restoring the audio…");
        case TOperation::Cut:
            return QStringLiteral("Cutting…");
        case TOperation::Copy:
            return QStringLiteral("Copying…");
        case TOperation::Paste:
            return QStringLiteral("Pasting…");
        case TOperation::Delete:
            return QStringLiteral("Deleting…");
        case TOperation::InsertSilence:
            return QStringLiteral("Inserting silence…");
        case TOperation::Normalize:
            return QStringLiteral("Normalizing…");
        case TOperation::NormalizeLoudness:
            return QStringLiteral("Normalizing the loudness…");
        case TOperation::FadeIn:
            return QStringLiteral("Fading in…");
        case TOperation::FadeOut:
            return QStringLiteral("Fading out…");
        case TOperation::Reverse:
            return QStringLiteral("Reversing…");
        case TOperation::Invert:
            return QStringLiteral("Inverting…");
        case TOperation::Amplify:
            return QStringLiteral("Amplifying…");
        case TOperation::None:
            break;
    }
    // TOperation::None, and anything else that falls through, shows no activity text.
    return QString();
}

void Tmainform::ProgressTimerTimer() {
    const bool analysing = suggest->Running();
    // When the chorus search is running, its percent is used instead of the document's.
    const std::int32_t percent = analysing ? suggest->Progress() : document->Progress();
    progress->SetCancellable(analysing || Situation().cancellable);
    if (document->Busy() || analysing) progress->SetActivity(ProgressActivity());
    // The window only appears once a percent above 0 arrives, and it is centred on the main window
    // when it first shows; 130 is shown as 100.
    if (percent > 0 && (document->Busy() || analysing)) {
        if (!progress->isVisible()) {
            progress->show();
            progress->move(geometry().center() - progress->rect().center());
        }
        progress->ProgressBar->setValue(std::min(percent, 100));
    }
}

void Tmainform::CloseActionExecute() {
    if (RefuseWhileBusy()) return;
    unsaved->Ask(document->Ready() && document->Modified(), [this] {
        // Like the open, the close is dropped if an operation began while the question was open.
        if (document->Busy()) return;
        playback->Stop();
        view->CloseDocument();
        // documentShown goes false, and the selection shrinks to 0 frames, before the labels are
        // refreshed.
        documentShown = false;
        selection->Reset(0);
        RefreshDocumentLabels();
        RefreshCommands();
    });
}

}  // namespace kestrune
