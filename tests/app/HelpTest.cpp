// F1 and the Help button, and the output folder's Browse and Open.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "platform/Config.h"
#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

class HelpTest : public CommandsTest {};

TEST_F(HelpTest, F1OpensTheHelpFileBesideTheProgramOrNamesItWhenMissing) {
    const QString help = Tmainform::HelpFilePath();
    EXPECT_EQ(help, QCoreApplication::applicationDirPath() + QStringLiteral("/kestrune.html"));
    QFile::remove(help);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRUNE_SOURCE_DIR "/help/kestrune.html"), help));
    Tmainform& w = StartCommands();
    w.FilenameEdit->setFocus();  // F1 works wherever the focus is

    Key(Qt::Key_F1);
    QTest::mouseClick(w.HelpButton, Qt::LeftButton);
    const std::string url = QUrl::fromLocalFile(help).toString().toStdString();
    EXPECT_EQ(commandDialogs.Texts("OpenUrl"), (std::vector<std::string>{url, url}));
    EXPECT_EQ(w.FilenameEdit->text(), "ringtone");

    // The guide is Kestrune's own: the road to a ringtone, the keys, saving, the command line.
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* part : {"Create!", "Ctrl</kbd>+<kbd>S", "Start Time", "kestrune-cli", ".m4r"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;

    // A viewer that cannot be started is a failure to open it too.
    commandDialogs.shown.clear();
    commandDialogs.viewerStarts = false;
    Key(Qt::Key_F1);
    EXPECT_EQ(commandDialogs.Texts("Error"),
              std::vector<std::string>{"Unable to open help file " + help.toStdString()});
    commandDialogs.viewerStarts = true;

    commandDialogs.shown.clear();
    ASSERT_TRUE(QFile::remove(help));
    Key(Qt::Key_F1);
    EXPECT_EQ(commandDialogs.Texts("Error"),
              std::vector<std::string>{"Unable to open help file " + help.toStdString()});
    EXPECT_TRUE(commandDialogs.Texts("OpenUrl").empty());
}

TEST_F(HelpTest, BrowseChoosesTheOutputFolderAndOpenShowsIt) {
    const std::string tones = dir.file("tones");
    QDir().mkpath(QString::fromStdString(tones));
    Tmainform& w = StartCommands();
    const QString first = w.PathEdit->text();

    // Cancelled: nothing changes.
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].kind, "BrowseFolder");
    EXPECT_EQ(commandDialogs.shown[0].caption, "Choose the folder in which ringtones are created");
    EXPECT_EQ(w.PathEdit->text(), first);

    commandDialogs.files.push_back(tones);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.PathEdit->text().toStdString(), tones);
    EXPECT_EQ(config.outfolder, tones);

    // "Create!" writes there at once.
    Load(Tone("song.wav", 1));
    w.SelectAllAction->trigger();
    QTest::mouseClick(w.CreateRingtone, Qt::LeftButton);
    WaitIdle();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(tones + "/song.m4r")));

    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(commandDialogs.Texts("OpenUrl"),
              std::vector<std::string>{
                  QUrl::fromLocalFile(QString::fromStdString(tones)).toString().toStdString()});

    // And the next start shows it.
    w.close();
    EXPECT_EQ(Stored("outfolder").toStdString(), tones);
}

}  // namespace
}  // namespace kestrune::test
