// "Create!": the road from a file to a ringtone of the selection, the overwrite question, the
// hand-off to iTunes, and what is refused before any encoding starts.
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>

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

    // The same name again: asked first; No keeps the file.
    const auto written = ReadFile(tone);
    w.FilenameEdit->setText(QStringLiteral("bell"));
    w.SelectAllAction->trigger();
    commandDialogs.answers.push_back(TDlgResult::No);
    Create();
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].text, "This file already exists. Overwrite?");
    EXPECT_EQ(commandDialogs.shown[0].caption, "Error");
    EXPECT_EQ(commandDialogs.shown[0].icon, TMsgIcon::Error);
    EXPECT_EQ(commandDialogs.shown[0].buttons, static_cast<unsigned>(mbYes | mbNo));
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);
    EXPECT_EQ(ReadFile(tone), written);
    EXPECT_EQ(w.FilenameEdit->text(), "bell");

    // Yes writes the new selection, the whole song, over it.
    commandDialogs.answers.push_back(TDlgResult::Yes);
    Create();
    EXPECT_EQ(commandDialogs.Texts("Error").size(), 2u);
    const auto whole = Probe(tone);
    EXPECT_EQ(whole.count("duration_ts") ? whole.at("duration_ts") : "", "441000");
}

TEST_F(CreateTest, AddToITunesFollowsOnlyAWrittenRingtone) {
    const QString tones = Tones();
    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 2));
    QTest::mouseClick(w.itunesCheckBox, Qt::LeftButton, {},
                      QPoint(6, w.itunesCheckBox->height() / 2));
    ASSERT_TRUE(w.itunesCheckBox->isChecked());
    EXPECT_TRUE(config.itunesexport);
    w.SelectAllAction->trigger();

    // The message comes once the ringtone is there.
    const std::string tone = (tones + QStringLiteral("/song.m4r")).toStdString();
    bool writtenFirst = false;
    commandDialogs.onMessage = [&](const std::string&) {
        writtenFirst = Probe(tone).count("codec_name") == 1;
    };
    Create();
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].kind, "MessageBox");
    EXPECT_EQ(commandDialogs.shown[0].text, "Could not connect to iTunes");
    EXPECT_EQ(commandDialogs.shown[0].caption, "External error");
    EXPECT_EQ(commandDialogs.shown[0].icon, TMsgIcon::Error);
    EXPECT_TRUE(writtenFirst);

    // A ringtone that could not be written (a folder has its name) is not handed on.
    commandDialogs.shown.clear();
    ASSERT_TRUE(QDir(tones).mkdir(QStringLiteral("blocked.m4r")));
    w.FilenameEdit->setText(QStringLiteral("blocked"));
    commandDialogs.answers.push_back(TDlgResult::Yes);
    Create();
    EXPECT_EQ(commandDialogs.Texts("Error").size(), 2u);  // the question, the failure
    EXPECT_TRUE(commandDialogs.Texts("MessageBox").empty());
    EXPECT_EQ(w.Ringtone().Current(), RingtoneExport::State::Idle);

    // Unticked: the ringtone only.
    commandDialogs.shown.clear();
    QTest::mouseClick(w.itunesCheckBox, Qt::LeftButton, {},
                      QPoint(6, w.itunesCheckBox->height() / 2));
    EXPECT_FALSE(config.itunesexport);
    w.FilenameEdit->setText(QStringLiteral("quiet"));
    Create();
    EXPECT_TRUE(commandDialogs.shown.empty());
    EXPECT_TRUE(QFile::exists(tones + QStringLiteral("/quiet.m4r")));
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
        {tones + QStringLiteral("/gone"), QStringLiteral("bell"),
         "The output folder \"" + tones.toStdString() +
             "/gone\" does not exist. Choose another one with Browse."},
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
