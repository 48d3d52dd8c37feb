// Tmainform: the help file, the output folder (Browse, Open), the about box and the update check.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>
#include <stdexcept>

#include "app/HelpFile.h"
#include "app/IDialogs.h"
#include "app/TAboutBox.h"
#include "app/Tmainform.h"
#include "platform/Config.h"

namespace kestrune {

namespace {

// Opens the HTML help file `path` with the desktop's viewer, at `topic` (an anchor of the file)
// when one is given.
void OpenHelp(IDialogs& dialogs, const QString& path, const QString& topic) {
    const std::string failure =
        "Unable to open help file " + QDir::toNativeSeparators(path).toStdString();
    // A missing file and a viewer that cannot start are the same failure to the person.
    if (!QFileInfo(path).isFile()) throw std::runtime_error(failure);
    QUrl url = QUrl::fromLocalFile(path);
    if (!topic.isEmpty()) url.setFragment(topic);
    if (!dialogs.OpenUrl(url.toString().toStdString())) throw std::runtime_error(failure);
}

}  // namespace

QString Tmainform::HelpFilePath() {
    return HelpFileFor(QCoreApplication::applicationDirPath());
}

void Tmainform::ContentsActionExecute() {
    OpenHelp(dialogs, HelpFilePath(), QString());
}

void Tmainform::Button1Click() {
    const auto folder = dialogs.BrowseFolder("Choose the folder in which ringtones are created");
    if (!folder) return;
    PathEdit->setText(QString::fromStdString(*folder));
    config.outfolder = *folder;
}

void Tmainform::Button2Click() {
    dialogs.OpenUrl(QUrl::fromLocalFile(PathEdit->text()).toString().toStdString());
}

void Tmainform::AboutActionExecute() {
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

void Tmainform::UpdateActionExecute() {
    AboutBox->CheckForUpdatesClick();
}

}  // namespace kestrune
