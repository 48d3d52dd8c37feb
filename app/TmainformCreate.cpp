// Tmainform: "Create!" (the ringtone of the selection, for the phone chosen), the hand-off to
// iTunes, sending the ringtone to a phone, and the document's Save and Save As.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <stdexcept>

#include "app/IDialogs.h"
#include "app/ITunesBridge.h"
#include "app/OutputNames.h"
#include "app/PhoneChoice.h"
#include "app/PhoneSender.h"
#include "app/PlaybackControl.h"
#include "app/RecoveryOffer.h"
#include "app/RingtoneExport.h"
#include "app/Tmainform.h"
#include "app/UnsavedChanges.h"
#include "codec/SampleWriterFactory.h"
#include "document/TimeText.h"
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
    const QString extension = PhoneExtension(Phone());
    if (const QString problem = OutputNameProblem(name, extension); !problem.isEmpty())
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
    const std::string path = RingtonePath(folder, name, extension).toStdString();
    if (!MayOverwrite(dialogs, path)) return;
    playback->Stop();
    RingtoneExport::Options options;
    // The phone lists the ringtone by its title: the name it was given.
    options.title = name.toStdString();
    // Only the file is faded; the selection in the document stays as it is.
    if (config.smoothedges)
        options.edgeFadeFrames = MsToFrames(SmoothEdgeMs, document->SampleRate());
    options.toITunes = ITunesCanExist() && config.itunesexport;
    ringtone->Start(path, range.start, range.end, options);
}

void Tmainform::itunesCheckBoxClick() {
    config.itunesexport = itunesCheckBox->isChecked();
}

TPhone Tmainform::Phone() const noexcept {
    return PhoneFromNumber(config.phone);
}

void Tmainform::PhoneComboChange(int index) {
    config.phone = static_cast<std::uint32_t>(PhoneFromNumber(index));
    // The length limit is the phone's.
    const TSelection& shown = selection->Selection();
    ShowLengthHint(shown.active ? std::optional(shown.length()) : std::nullopt);
}

void Tmainform::SmoothEdgesCheckBoxClick() {
    config.smoothedges = SmoothEdgesCheckBox->isChecked();
}

// --- Send to phone ---

void Tmainform::SendToPhoneActionExecute() {
    const auto& phones = phoneSender->Devices();
    if (phones.empty() || ringtone->LastWritten().empty()) return;
    if (phones.size() == 1) {
        SendRingtoneTo(phones.front().id);
        return;
    }
    // Several phones: the person picks one under the button.
    PhoneMenu->popup(SendToPhoneButton->mapToGlobal(QPoint(0, SendToPhoneButton->height())));
}

void Tmainform::SendRingtoneTo(const QString& id) {
    const QString file = QString::fromStdString(ringtone->LastWritten());
    if (file.isEmpty() || !phoneSender->Send(file, id)) return;
    const auto& phones = phoneSender->Devices();
    const auto phone = std::find_if(phones.begin(), phones.end(),
                                    [&](const PhoneSender::Device& d) { return d.id == id; });
    ShowFeedback(QStringLiteral("Sending %1 to %2…")
                     .arg(QFileInfo(file).fileName(), phone != phones.end() ? phone->name : id));
}

void Tmainform::PhonesChanged() {
    PhoneMenu->clear();
    for (const PhoneSender::Device& phone : phoneSender->Devices()) {
        // A name is shown as it is: "&" marks no shortcut key.
        QAction* entry =
            PhoneMenu->addAction(QString(phone.name).replace(u'&', QStringLiteral("&&")));
        entry->setData(phone.id);
        connect(entry, &QAction::triggered, this, [this, id = phone.id] {
            ShowFeedback(QString());
            Guarded([this, &id] { SendRingtoneTo(id); });
            RefreshCommands();
        });
    }
}

void Tmainform::RingtoneSent(const QString& file, const QString& phone, const QString& error) {
    const QString name = QFileInfo(file).fileName();
    if (error.isEmpty()) {
        ShowFeedback(QStringLiteral("Sent %1 to %2").arg(name, phone));
    } else {
        ShowFeedback(QString());
        dialogs.ShowError(
            QStringLiteral("Could not send %1 to %2: %3").arg(name, phone, error).toStdString());
    }
    // The phone may have gone, or another come.
    phoneSender->Refresh();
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
    const bool ringtoneWritten =
        operationSucceeded && ringtone->Current() == RingtoneExport::State::Writing;
    ringtone->Finished(operationSucceeded);
    // A phone paired meanwhile shows up for the new ringtone.
    if (ringtoneWritten) phoneSender->Refresh();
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
