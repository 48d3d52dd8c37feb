// Tmainform: "Create!" (the ringtone of the selection), the hand-off to iTunes, and the
// document's Save and Save As.

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <stdexcept>

#include "app/IDialogs.h"
#include "app/ITunesBridge.h"
#include "app/OutputNames.h"
#include "app/PlaybackControl.h"
#include "app/RecoveryOffer.h"
#include "app/RingtoneExport.h"
#include "app/Tmainform.h"
#include "app/UnsavedChanges.h"
#include "codec/SampleWriterFactory.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

constexpr const char* kOverwrite = "This file already exists. Overwrite?";
constexpr const char* kSaveFilter = "WAV|*.wav|MP3|*.mp3";

// Whether `path` may be written: nothing is there, or the answer to the overwrite question (which
// names the file) is Yes.
bool MayOverwrite(IDialogs& dialogs, const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) return true;
    const std::string text = QDir::toNativeSeparators(file).toStdString() + "\n\n" + kOverwrite;
    return dialogs.MessageDlg(text, TMsgDlgType::Confirmation, mbYes | mbNo) == TDlgResult::Yes;
}

// The name Save As proposes: the document's file name without its extension, in its folder.
std::string ProposedSaveName(const std::string& source) {
    const QFileInfo info(QString::fromStdString(source));
    return QDir(info.path()).filePath(info.completeBaseName()).toStdString();
}

}  // namespace

void Tmainform::SaveSelectedActionExecute() {
    // A running operation would ignore the export; nothing may wait for it.
    if (RefuseWhileBusy()) return;
    const TSelection range = selection->Selection();
    if (!range.active) return;
    const QString folder = PathEdit->text(), name = FilenameEdit->text();
    if (const QString problem = OutputNameProblem(name); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    // A folder that is not there yet (the music folder of a new account) is made.
    if (!folder.isEmpty() && !QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("The output folder \"%1\" could not be made. Choose another one "
                           "with Browse.")
                .arg(QDir::toNativeSeparators(folder))
                .toStdString());
    if (const QString problem = OutputFolderProblem(folder); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const std::string path = RingtonePath(folder, name).toStdString();
    if (!MayOverwrite(dialogs, path)) return;
    playback->Stop();
    ringtone->Start(path, range.start, range.end, ITunesCanExist() && config.itunesexport);
}

void Tmainform::itunesCheckBoxClick() {
    config.itunesexport = itunesCheckBox->isChecked();
}

void Tmainform::OperationFinished() {
    if (savedAsFrom) {
        // A Save As whose file could not be written: the document keeps its old name.
        if (!operationSucceeded) {
            document->SetSourceName(*savedAsFrom);
            updatecaption(*savedAsFrom);
            RefreshDocumentLabels();
        } else {
            // The output name follows the document's new name.
            FilenameEdit->setText(
                QFileInfo(QString::fromStdString(document->SourceName())).completeBaseName());
        }
        savedAsFrom.reset();
    }
    if (operationSucceeded && ringtone->Current() == RingtoneExport::State::Writing) {
        const QFileInfo written(QString::fromStdString(ringtone->LastPath()));
        ShowFeedback(QStringLiteral("Saved %1 in %2")
                         .arg(written.fileName(), QDir::toNativeSeparators(written.path())),
                     written.path());
    } else if (operationSucceeded && document->Operation() == TOperation::Export) {
        ShowFeedback(
            QStringLiteral("Saved %1")
                .arg(QDir::toNativeSeparators(QString::fromStdString(document->SourceName()))));
    }
    ringtone->Finished(operationSucceeded);
    recovery->OperationFinished();
    // What waited for a save (a close, another file) goes on from the event loop, once this
    // report is over.
    if (unsaved->Waiting()) {
        const bool succeeded = operationSucceeded;
        QMetaObject::invokeMethod(
            this,
            [this, succeeded] {
                Guarded([&] { unsaved->OperationFinished(succeeded); });
                RefreshCommands();
            },
            Qt::QueuedConnection);
    }
}

void Tmainform::SaveActionExecute() {
    if (RefuseWhileBusy()) return;
    if (document->Modified()) SaveDocument();
}

void Tmainform::SaveAsActionExecute() {
    SaveDocumentAs();
}

void Tmainform::SaveDialogTypeChange(int filterIndex) {
    if (filterIndex == 1)
        saveDefaultExtension = ".wav";
    else if (filterIndex == 2)
        saveDefaultExtension = ".mp3";
}

bool Tmainform::SaveDocument() {
    if (!document->Ready() || RefuseWhileBusy()) return false;
    // Formats that cannot be written back (Ogg, FLAC, …) are saved under a new name.
    if (!IsExportExtension(document->SourceName())) return SaveDocumentAs();
    // Another program (or another Kestrune) saved the file meanwhile: its changes would go.
    if (document->SourceChangedOnDisk()) {
        const std::string text =
            QDir::toNativeSeparators(QString::fromStdString(document->SourceName())).toStdString() +
            "\n\nThis file has been changed by another program since it was opened. Save over "
            "it?";
        if (dialogs.MessageDlg(text, TMsgDlgType::Confirmation, mbYes | mbNo) != TDlgResult::Yes)
            return false;
    }
    return document->Save();
}

bool Tmainform::SaveDocumentAs() {
    if (!document->Ready() || RefuseWhileBusy()) return false;
    saveDefaultExtension = ".wav";
    const auto chosen =
        dialogs.SaveFileTyped(kSaveFilter, ProposedSaveName(document->SourceName()),
                              [this](int filterIndex) { SaveDialogTypeChange(filterIndex); });
    if (!chosen) return false;
    const std::string previous = document->SourceName();
    const std::string name = SaveAsName(*chosen, saveDefaultExtension);
    if (!MayOverwrite(dialogs, name)) return false;
    document->SetSourceName(name);
    if (!document->Save()) {
        document->SetSourceName(previous);
        return false;
    }
    updatecaption(name);
    savedAsFrom = previous;
    return true;
}

}  // namespace kestrune
