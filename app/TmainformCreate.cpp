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
#include "app/Tmainform.h"
#include "codec/SampleWriterFactory.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "view/TWaveView.h"

namespace kestrune {

namespace {

constexpr const char* kOverwrite = "This file already exists. Overwrite?";
constexpr const char* kSaveFilter = "WAV|*.wav|MP3|*.mp3";

// Whether `path` may be written: nothing is there, or the answer to the overwrite question is Yes.
bool MayOverwrite(IDialogs& dialogs, const std::string& path) {
    if (!QFileInfo::exists(QString::fromStdString(path))) return true;
    return dialogs.MessageDlg(kOverwrite, TMsgDlgType::Error, mbYes | mbNo) == TDlgResult::Yes;
}

// The name Save As proposes: the document's file name without its extension, in its folder.
std::string ProposedSaveName(const std::string& source) {
    const QFileInfo info(QString::fromStdString(source));
    return QDir(info.path()).filePath(info.completeBaseName()).toStdString();
}

}  // namespace

void Tmainform::SaveSelectedActionExecute() {
    if (!view->hasSelection()) return;
    // A running operation would ignore the export; nothing may wait for it.
    if (RefuseWhileBusy()) return;
    const QString folder = PathEdit->text(), name = FilenameEdit->text();
    if (const QString problem = OutputNameProblem(name); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    if (const QString problem = OutputFolderProblem(folder); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    lastRingtonePath = RingtonePath(folder, name).toStdString();
    if (!MayOverwrite(dialogs, lastRingtonePath)) return;
    exportPending = true;
    if (view->player().Playing()) view->player().Stop();
    // A request the document refuses (an empty range, among others) leaves nothing to hand on.
    if (!document->SaveRange(lastRingtonePath, view->selStart(), view->selEnd()))
        exportPending = false;
}

void Tmainform::itunesCheckBoxClick() {
    config.itunesexport = itunesCheckBox->isChecked();
}

void Tmainform::addtoitunes() {
    try {
        AddFileToITunes(lastRingtonePath);
    } catch (const std::exception&) {
        dialogs.MessageBox("Could not connect to iTunes", "External error", TMsgIcon::Error);
    }
}

void Tmainform::OperationFinished() {
    if (savedAsFrom) {
        // A Save As whose file could not be written: the document keeps its old name.
        if (!operationSucceeded) {
            document->SetSourceName(*savedAsFrom);
            updatecaption(*savedAsFrom);
            RefreshDocumentLabels();
        }
        savedAsFrom.reset();
    }
    // Only a ringtone that was written goes to iTunes.
    if (exportPending && operationSucceeded && config.itunesexport) addtoitunes();
    exportPending = false;
}

void Tmainform::SaveActionExecute() {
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
