#pragma once

// TAboutBox: the about window. It shows the program's name and description, "Product Version: "
// with the program's own version, and the link "Check for updates...", which starts a check of
// the published version. Not modal; created once with the main window and shown on request.
//
// Threads: UI thread only.

#include <QDialog>
#include <QPointer>

class QLabel;

namespace kestrune {

class TVersionCheck;

class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    // `versionCheck` gives the version shown and runs the checks; the box stops using it once
    // it is destroyed.
    TAboutBox(TVersionCheck& versionCheck, QWidget* parent = nullptr);

    // The link "Check for updates...": the check reports also when this is the latest version.
    void CheckForUpdatesClick();

    QLabel* ProductLabel;
    QLabel* DescriptionLabel;
    QLabel* VersionLabel;
    QLabel* UpdateLink;

  private:
    QPointer<TVersionCheck> versionCheck;
};

}  // namespace kestrune
