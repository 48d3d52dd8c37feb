// "Create!": the road from a file to a ringtone of the selection, the overwrite question, the
// hand-off to iTunes, and what is refused before any encoding starts.
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "app/ITunesBridge.h"
#include "app/TProgress.h"
#include "platform/Config.h"
#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

class CreateTest : public CommandsTest {
  protected:
    // The output folder, stored as the setting the window starts with.
    QString Tones() {
        const QString tones = QString::fromStdString(dir.file("tones"));
        QDir().mkpath(tones);
        Store("outfolder", tones);
        return tones;
    }
    void Create() {
        QTest::mouseClick(form->CreateRingtone, Qt::LeftButton);
        WaitIdle();
    }
};

TEST_F(CreateTest, FromAFileToARingtoneOfTheSelection) {
    const QString tones = Tones();
    const std::string song = Tone("song.wav", 10);
    Tmainform& w = StartCommands();
    EXPECT_EQ(w.PathEdit->text(), tones);
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    Load(song);
    Drag(100, 300);  // steps of 5 pixels
    ASSERT_TRUE(w.View().hasSelection());
    ASSERT_TRUE(w.CreateRingtone->isEnabled());
    const std::uint32_t frames = w.View().selEnd() - w.View().selStart();
    ASSERT_GT(frames, 44100u);
    w.FilenameEdit->setText(QStringLiteral("bell"));

    // Pressed while the selection plays: playback stops, then the ringtone is encoded.
    Key(Qt::Key_Space);
    ASSERT_TRUE(w.View().player().Playing());
    QTest::mouseClick(w.CreateRingtone, Qt::LeftButton);
    EXPECT_FALSE(w.View().player().Playing());
    EXPECT_FALSE(w.Playback().Playing());
    EXPECT_TRUE(w.PlayAction->isEnabled());
    WaitIdle();

    const std::string tone = (tones + QStringLiteral("/bell.m4r")).toStdString();
    EXPECT_EQ(w.Ringtone().LastPath(), tone);
    const auto probe = Probe(tone);
    EXPECT_EQ(probe.count("codec_name") ? probe.at("codec_name") : "", "aac");
    EXPECT_EQ(probe.count("profile") ? probe.at("profile") : "", "LC");
    EXPECT_EQ(probe.count("sample_rate") ? probe.at("sample_rate") : "", "44100");
    EXPECT_EQ(probe.count("channels") ? probe.at("channels") : "", "2");
    EXPECT_EQ(probe.count("duration_ts") ? probe.at("duration_ts") : "", std::to_string(frames));
    EXPECT_EQ(w.FilenameEdit->text(), "bell");  // the name typed stays
    EXPECT_TRUE(commandDialogs.shown.empty());
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    // The feedback line says where it went, for the eye and for screen readers, with a link
    // that opens the folder.
    const QString saved = QStringLiteral("Saved bell.m4r in ") + tones;
    EXPECT_TRUE(w.FeedbackLabel->text().startsWith(saved)) << w.FeedbackLabel->text().toStdString();
    EXPECT_TRUE(w.FeedbackLabel->text().contains(QStringLiteral(">Open folder</a>")));
    EXPECT_EQ(w.FeedbackLabel->accessibleName(), saved);
    emit w.FeedbackLabel->linkActivated(QStringLiteral("folder"));
    ASSERT_FALSE(commandDialogs.shown.empty());
    EXPECT_EQ(commandDialogs.shown.back().kind, "OpenUrl");
    EXPECT_EQ(commandDialogs.shown.back().text,
              QUrl::fromLocalFile(tones).toString().toStdString());
    commandDialogs.shown.clear();
    // Until the next command.
    w.ZoomInAction->trigger();
    EXPECT_TRUE(w.FeedbackLabel->text().isEmpty());

    // The same name again: asked first; No keeps the file.
    const auto written = ReadFile(tone);
    w.FilenameEdit->setText(QStringLiteral("bell"));
    w.SelectAllAction->trigger();
    commandDialogs.answers.push_back(TDlgResult::No);
    Create();
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].text, tone + "\n\nThis file already exists. Overwrite?");
    EXPECT_EQ(commandDialogs.shown[0].kind, "Confirmation");
    EXPECT_EQ(commandDialogs.shown[0].buttons, static_cast<unsigned>(mbYes | mbNo));
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    EXPECT_EQ(ReadFile(tone), written);
    EXPECT_EQ(w.FilenameEdit->text(), "bell");

    // Yes writes the new selection, the whole song, over it.
    commandDialogs.answers.push_back(TDlgResult::Yes);
    Create();
    EXPECT_EQ(commandDialogs.Texts("Confirmation").size(), 2u);
    const auto whole = Probe(tone);
    EXPECT_EQ(whole.count("duration_ts") ? whole.at("duration_ts") : "", "441000");
}

TEST_F(CreateTest, AddToITunesOnlyWhereITunesCanExistAndOnlyAfterAWrittenRingtone) {
    const QString tones = Tones();
    Store("itunesexport", 1);
    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 2));
    w.SelectAllAction->trigger();
    // Where iTunes cannot exist the box is hidden and "Create!" only writes the ringtone,
    // whatever the stored setting says.
    EXPECT_EQ(w.itunesCheckBox->isVisible(), ITunesCanExist());
    if (!ITunesCanExist()) {
        Create();
        EXPECT_TRUE(commandDialogs.shown.empty());
        EXPECT_TRUE(QFile::exists(tones + QStringLiteral("/song.m4r")));
        EXPECT_TRUE(config.itunesexport);  // kept for a system that has iTunes
    }

    // The hand-off where iTunes exists: after the ringtone is written, and only then.
    std::vector<std::string> handed;
    bool writtenFirst = false;
    RingtoneExport toITunes(w.Document(), commandDialogs, [&](const std::string& path) {
        writtenFirst = Probe(path).count("codec_name") == 1;
        handed.push_back(path);
        throw EITunesError("no automation object");
    });
    commandDialogs.shown.clear();
    const std::string tone = (tones + QStringLiteral("/handed.m4r")).toStdString();
    ASSERT_TRUE(toITunes.Start(tone, 0, w.Document().Frames(),
                               {.title = {}, .edgeFadeFrames = 0, .toITunes = true}));
    WaitIdle();
    toITunes.Finished(true);
    EXPECT_EQ(handed, std::vector<std::string>{tone});
    EXPECT_TRUE(writtenFirst);
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].text, "Could not connect to iTunes");
    EXPECT_EQ(commandDialogs.shown[0].caption, "External error");
    // A ringtone that could not be written (a folder has its name) is not handed on.
    ASSERT_TRUE(QDir(tones).mkdir(QStringLiteral("blocked.m4r")));
    ASSERT_TRUE(toITunes.Start((tones + QStringLiteral("/blocked.m4r")).toStdString(), 0,
                               w.Document().Frames(),
                               {.title = {}, .edgeFadeFrames = 0, .toITunes = true}));
    WaitIdle();
    toITunes.Finished(false);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(toITunes.Current(), RingtoneExport::State::Idle);
}

TEST_F(CreateTest, AMissingOutputFolderIsMadeAndTheProgressSaysWhatRuns) {
    const QString tones = Tones();
    const QString fresh = tones + QStringLiteral("/Music/Ringtones");
    Store("outfolder", fresh);
    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 30));
    w.SelectAllAction->trigger();
    w.FilenameEdit->setText(QStringLiteral("long"));
    QTest::mouseClick(w.CreateRingtone, Qt::LeftButton);
    ASSERT_TRUE(w.Document().Busy());
    w.ProgressTimerTimer();
    EXPECT_EQ(w.ProgressDialog().ActivityLabel->text(), "Creating long.m4r…");
    WaitIdle();
    EXPECT_TRUE(commandDialogs.shown.empty());
    EXPECT_TRUE(QFile::exists(fresh + QStringLiteral("/long.m4r")));

    // A folder typed into the field is the one used (and stored).
    const QString typed = tones + QStringLiteral("/typed");
    w.PathEdit->setFocus();
    w.PathEdit->selectAll();
    QTest::keyClicks(w.PathEdit, typed);
    QTest::keyClick(w.PathEdit, Qt::Key_Return);
    EXPECT_EQ(config.outfolder, typed.toStdString());
    Create();
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral("/long.m4r")));

    // Loading says which file.
    const std::string other = Tone("other song.wav", 30);
    w.openfile(other);
    ASSERT_TRUE(w.Document().Busy());
    w.ProgressTimerTimer();
    EXPECT_EQ(w.ProgressDialog().ActivityLabel->text(), "Loading other song.wav…");
    WaitIdle();
}

TEST_F(CreateTest, EscapeCancelsCreateAndALoadLeavingNothingBehind) {
    const QString tones = Tones();
    Tmainform& w = StartCommands();
    const std::string song = Tone("song.wav", 90);
    Load(song);
    w.SelectAllAction->trigger();
    w.FilenameEdit->setText(QStringLiteral("cancelled"));
    QTest::mouseClick(w.CreateRingtone, Qt::LeftButton);
    ASSERT_TRUE(w.Document().Busy());
    EXPECT_TRUE(w.CancelAction->isEnabled());
    w.ProgressTimerTimer();
    EXPECT_FALSE(w.ProgressDialog().CancelButton->isHidden());
    Key(Qt::Key_Escape);
    WaitIdle();
    // No ringtone, no hidden partial file, no error; the document as it was.
    EXPECT_TRUE(QDir(tones).isEmpty())
        << QDir(tones)
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .join(u' ')
               .toStdString();
    EXPECT_TRUE(QDir(tones).entryList(QDir::Hidden | QDir::Files).isEmpty());
    EXPECT_TRUE(commandDialogs.shown.empty());
    EXPECT_EQ(w.FeedbackLabel->text(), "Cancelled");
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_EQ(w.Document().Frames(), 90u * 44100);
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    EXPECT_FALSE(w.CancelAction->isEnabled());

    // A load cancelled: the song shown stays, and no working file of the other is left.
    const std::string other = Tone("other.wav", 90);
    const auto files = QDir(QString::fromStdString(dir.path())).entryList(QDir::Files);
    w.openfile(other);
    ASSERT_TRUE(w.Document().Busy());
    Key(Qt::Key_Escape);
    WaitIdle();
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_EQ(w.Document().SourceName(), song);
    EXPECT_EQ(w.windowTitle(), "song.wav - Kestrune");
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), files);
    EXPECT_TRUE(commandDialogs.Texts("Error").empty());
}

TEST_F(CreateTest, WhatCannotBeWrittenIsRefusedBeforeEncoding) {
    const QString tones = Tones();
    const QString notAFolder = QString::fromStdString(Tone("plain.wav", 0.1));
    // A folder no file can be made in: for the administrator, whom permissions do not stop, a
    // file system that takes no files.
    QString locked = QString::fromStdString(dir.file("locked"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() == 0) locked = QStringLiteral("/proc");

    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 1));
    w.SelectAllAction->trigger();
    struct Case {
        QString folder;
        QString name;
        std::string message;
    };
    const Case cases[] = {
        {tones, QString(), "Enter a name for the ringtone file."},
        {tones, QStringLiteral("a/b"),
         "A file name cannot hold \"/\". Enter another name for the ringtone."},
        {tones, QString(250, u'x'),
         "The name is too long for a file name. Enter a shorter name for the ringtone."},
        {QString(), QStringLiteral("bell"), "No output folder is set. Choose one with Browse."},
        {notAFolder + QStringLiteral("/below"), QStringLiteral("bell"),
         "The output folder \"" + notAFolder.toStdString() +
             "/below\" could not be made. Choose another one with Browse."},
        {notAFolder, QStringLiteral("bell"),
         "The output folder \"" + notAFolder.toStdString() +
             "\" is not a folder. Choose another one with Browse."},
        {locked, QStringLiteral("bell"),
         "No file can be written into the output folder \"" + locked.toStdString() +
             "\". Choose another one with Browse."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        commandDialogs.shown.clear();
        w.PathEdit->setText(c.folder);
        w.FilenameEdit->setText(c.name);
        w.SplitAction->trigger();
        EXPECT_EQ(commandDialogs.Texts("Error"), std::vector<std::string>{c.message});
        EXPECT_FALSE(w.Document().Busy());
        EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    }
    EXPECT_TRUE(QDir(tones).isEmpty());

    // While another operation runs: the document is busy, and nothing waits for it.
    commandDialogs.shown.clear();
    w.PathEdit->setText(tones);
    w.FilenameEdit->setText(QStringLiteral("bell"));
    w.Document().Reverse();
    ASSERT_TRUE(w.Document().Busy());
    w.SplitAction->trigger();
    EXPECT_EQ(commandDialogs.Texts("Confirmation"),
              std::vector<std::string>{"Please wait. Operation in progress..."});
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    WaitIdle();
    EXPECT_TRUE(QDir(tones).isEmpty());
}

}  // namespace
}  // namespace kestrune::test
