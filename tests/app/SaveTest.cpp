// Saving the document: Ctrl+S over its own file, Save As to WAV or MP3 for formats that cannot be
// written back, a failed write that keeps the old file and the changes, and the save question.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <cstdlib>

#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

class SaveTest : public CommandsTest {
  protected:
    std::string Codec(const std::string& path) {
        const auto p = Probe(path);
        return p.count("codec_name") ? p.at("codec_name") : "";
    }
    void Invert() {
        form->InvertAction->trigger();
        WaitIdle();
        ASSERT_TRUE(form->Document().Modified());
    }
};

TEST_F(SaveTest, CtrlSWritesTheChangesIntoTheWavFile) {
    const std::string song = Tone("song.wav", 1);
    const auto original = ReadWavSamples(song);
    Tmainform& w = StartCommands();
    Load(song);
    // Nothing to save yet.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.Document().Busy());

    Invert();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w.Document().Busy());
    WaitIdle();
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_TRUE(commandDialogs.shown.empty());
    const auto saved = ReadWavSamples(song);
    ASSERT_EQ(saved.size(), original.size());
    for (std::size_t i : {0ul, 1ul, 1001ul, original.size() - 1})
        EXPECT_EQ(saved[i], static_cast<std::int16_t>(-original[i])) << i;
}

TEST_F(SaveTest, AFileChangedBehindKestrunesBackIsSavedOverOnlyWhenTheUserSaysSo) {
    const std::string song = Tone("shared.wav", 1);
    Tmainform& w = StartCommands();
    Load(song);
    Invert();
    // Another program writes the file meanwhile (other samples, another size).
    WriteWav(song, 2, std::vector<std::int16_t>(2 * 22050, 1234));
    const auto theirs = ReadWavSamples(song);

    commandDialogs.answers.push_back(TDlgResult::No);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.Document().Busy());
    const auto asked = commandDialogs.Texts("Confirmation");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], song +
                            "\n\nThis file has been changed by another program since it was "
                            "opened. Save over it?");
    EXPECT_EQ(ReadWavSamples(song), theirs);
    EXPECT_TRUE(w.Document().Modified());

    commandDialogs.answers.push_back(TDlgResult::Yes);
    Key(Qt::Key_S, Qt::ControlModifier);
    WaitIdle();
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_NE(ReadWavSamples(song), theirs);
    // Saved by Kestrune itself: the next save asks nothing.
    Invert();
    commandDialogs.shown.clear();
    Key(Qt::Key_S, Qt::ControlModifier);
    WaitIdle();
    EXPECT_TRUE(commandDialogs.shown.empty());
}

TEST_F(SaveTest, AFailedSaveKeepsTheOldFileAndTheChanges) {
    SmallVolume volume(1 << 20);
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::string song = volume.path() + "song.wav";
    std::vector<std::int16_t> samples(2 * 22050, 1000);
    WriteWav(song, 2, samples);
    const auto before = ReadFile(song);
    Tmainform& w = StartCommands();
    Load(song);
    w.Document().InsertSilence(0, 441000);  // 1.7 MB more than the volume holds
    WaitIdle();
    ASSERT_TRUE(w.Document().Modified());

    Key(Qt::Key_S, Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(commandDialogs.Texts("Error").size(), 1u);
    EXPECT_TRUE(w.Document().Modified());
    EXPECT_EQ(ReadFile(song), before);
    EXPECT_EQ(QDir(QString::fromStdString(volume.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("song.wav")});

    // "Would you like to save changes?" Yes, and the save fails again: nothing is thrown away.
    commandDialogs.shown.clear();
    commandDialogs.answers.push_back(TDlgResult::Yes);
    w.CloseAction->trigger();
    EXPECT_TRUE(w.Document().Busy());  // the save runs as every operation does
    WaitIdle();
    EXPECT_EQ(commandDialogs.Texts("Confirmation"),
              std::vector<std::string>{"Would you like to save changes?"});
    EXPECT_EQ(commandDialogs.Texts("Error").size(), 1u);
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());
    // No lets it go.
    commandDialogs.answers.push_back(TDlgResult::No);
    w.CloseAction->trigger();
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_EQ(ReadFile(song), before);
}

TEST_F(SaveTest, AnOggDocumentIsSavedUnderANewNameAsWavOrMp3) {
    const std::string ogg = dir.file("song.ogg");
    // std::system, not QProcess: see tests/support/ChildProcess.h.
    const std::string make =
        "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -ac 2 "
        "-c:a libvorbis '" +
        ogg + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const auto oggBytes = ReadFile(ogg);
    Tmainform& w = StartCommands();
    Load(ogg);
    Invert();

    // Ctrl+S asks for a name; without an extension it becomes a WAV file.
    commandDialogs.files.push_back(dir.file("saved"));
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].kind, "SaveFile");
    EXPECT_EQ(commandDialogs.shown[0].text, "WAV|*.wav|MP3|*.mp3");
    EXPECT_EQ(commandDialogs.shown[0].caption, dir.file("song"));  // the name proposed
    WaitIdle();
    EXPECT_EQ(Codec(dir.file("saved.wav")), "pcm_s16le");
    EXPECT_EQ(w.Document().SourceName(), dir.file("saved.wav"));
    EXPECT_EQ(w.windowTitle(), "saved.wav - Kestrune");
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_EQ(ReadFile(ogg), oggBytes);

    // Save As with MP3 picked: a name ending in neither .wav nor .mp3 gets ".mp3" appended.
    commandDialogs.typePicks = {1, 2};
    commandDialogs.files.push_back(dir.file("tone.m4r"));
    w.SaveAsAction->trigger();
    WaitIdle();
    EXPECT_EQ(Codec(dir.file("tone.m4r.mp3")), "mp3");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("tone.m4r"))));
    EXPECT_EQ(w.windowTitle(), "tone.m4r.mp3 - Kestrune");

    // An existing name asks first; No, or a cancelled dialog, change nothing.
    commandDialogs.shown.clear();
    commandDialogs.files.push_back(dir.file("saved.wav"));
    commandDialogs.answers.push_back(TDlgResult::No);
    w.SaveAsAction->trigger();
    EXPECT_EQ(commandDialogs.Texts("Confirmation"),
              std::vector<std::string>{dir.file("saved.wav") +
                                       "\n\nThis file already exists. Overwrite?"});
    w.SaveAsAction->trigger();
    EXPECT_FALSE(w.Document().Busy());
    EXPECT_EQ(w.Document().SourceName(), dir.file("tone.m4r.mp3"));

    // A name that cannot be written: the error, and the document keeps its name.
    commandDialogs.shown.clear();
    commandDialogs.files.push_back(dir.file("no such folder/x.wav"));
    w.SaveAsAction->trigger();
    EXPECT_EQ(w.windowTitle(), "x.wav - Kestrune");  // while it writes
    WaitIdle();
    EXPECT_EQ(commandDialogs.Texts("Error").size(), 1u);
    EXPECT_EQ(w.Document().SourceName(), dir.file("tone.m4r.mp3"));
    EXPECT_EQ(w.windowTitle(), "tone.m4r.mp3 - Kestrune");
    EXPECT_EQ(w.FilenameEdit->text(), "tone.m4r");

    // Closing a changed Ogg document with Yes asks for a name; cancelling it keeps the document.
    w.openfile(ogg);
    WaitIdle();
    Invert();
    commandDialogs.shown.clear();
    commandDialogs.answers.push_back(TDlgResult::Yes);
    w.CloseAction->trigger();
    ASSERT_EQ(commandDialogs.shown.size(), 2u);
    EXPECT_EQ(commandDialogs.shown[0].text, "Would you like to save changes?");
    EXPECT_EQ(commandDialogs.shown[1].kind, "SaveFile");
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());
    EXPECT_EQ(w.Document().SourceName(), ogg);
}

// The Save As dialog itself: its two types, and the type picked reported with the name.
TEST(QtSaveAsDialog, ReportsTheTypePickedAndTheName) {
    TestDir dir;
    QtDialogs dialogs;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no file dialog is up";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        filters = d->nameFilters();
        d->selectNameFilter(QStringLiteral("MP3 (*.mp3)"));
        d->selectFile(QString::fromStdString(dir.file("tone")));
        QMetaObject::invokeMethod(d, "accept");
    });
    std::vector<int> picked;
    const auto name = dialogs.SaveFileTyped("WAV|*.wav|MP3|*.mp3", dir.file("song"),
                                            [&](int index) { picked.push_back(index); });
    EXPECT_EQ(filters, (QStringList{QStringLiteral("WAV (*.wav)"), QStringLiteral("MP3 (*.mp3)")}));
    EXPECT_EQ(name, dir.file("tone"));
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.back(), 2);
}

}  // namespace
}  // namespace kestrune::test
