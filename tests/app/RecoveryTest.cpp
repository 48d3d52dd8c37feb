// Never losing work in the window: an edit that fails keeps the edited document, and the edits a
// crashed Kestrune left behind are offered at the next start, its debris cleaned up.
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <fstream>

#include "platform/Config.h"
#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

class RecoveryTest : public CommandsTest {};

// Cut succeeds and leaves the document unsaved; the paste after it finds the disk full. The
// window keeps showing the cut document, still modified and savable, and asks before it goes.
TEST_F(RecoveryTest, AFailedEditKeepsTheEditedDocumentShownModifiedAndSavable) {
    SmallVolume volume(64 * 1024);
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 1));
    w.Document().Cut(0, 22050);
    WaitIdle();
    ASSERT_EQ(w.Document().Frames(), 22050u);
    const std::int16_t first = Sample(0), last = Sample(22049);

    config.tempfolder = volume.path();  // the paste's working file does not fit
    Key(Qt::Key_V, Qt::ControlModifier);
    WaitIdle();
    config.tempfolder = dir.path();
    EXPECT_EQ(commandDialogs.Texts("Error"),
              std::vector<std::string>{
                  "There is not enough memory or disk space to complete the operation."});
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());
    EXPECT_EQ(w.Situation().document, TDocumentSituation::Ready) << "the start card is shown";
    EXPECT_EQ(w.Document().Frames(), 22050u);
    EXPECT_EQ(Sample(0), first);
    EXPECT_EQ(Sample(22049), last);
    EXPECT_TRUE(w.SaveAction->isEnabled());
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("song.wav - Kestrune"));
    // Nothing of the paste is left (the manifest follows the temporary folder, and may be there).
    EXPECT_TRUE(QDir(QString::fromStdString(volume.path()))
                    .entryList({QStringLiteral("~*.tmp")}, QDir::Files | QDir::Hidden)
                    .isEmpty());

    // Closing asks; Cancel keeps it all.
    commandDialogs.shown.clear();
    commandDialogs.answers.push_back(TDlgResult::Cancel);
    w.CloseAction->trigger();
    QApplication::processEvents();
    EXPECT_EQ(commandDialogs.Texts("Confirmation"),
              std::vector<std::string>{"Would you like to save changes?"});
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());

    // Undo reaches the loaded audio.
    Key(Qt::Key_Z, Qt::ControlModifier);
    WaitIdle();
    EXPECT_EQ(w.Document().Frames(), 44100u);
}

// What a crashed Kestrune left in the temporary folder: its manifest (naming a process that has
// ended), the working file with the edited audio, an undo file and the hidden file of a save it
// was writing; and a working file of someone else's that no manifest names.
class CrashLeftovers : public RecoveryTest {
  protected:
    void SetUp() override {
        RecoveryTest::SetUp();
        source = Tone("song.wav", 1);
        for (std::size_t i = 0; i < edited.size(); ++i)
            edited[i] = static_cast<std::int16_t>(i * 5 - 3000);
        WriteWav(work, 2, edited);
        WriteWav(undo, 2, std::vector<std::int16_t>(100, 1));
        std::ofstream(partial) << "half a save";
        std::ofstream(stranger) << "another program's";
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        manifest = dir.file("kestrune-" + std::to_string(child) + ".recovery");
        std::ofstream m(manifest);
        m << "kestrune recovery 1\npid " << child << "\nstarted 0\nmodified 1\nsource " << source
          << "\ncurrent " << work << "\nfile " << undo << "\nfile " << work << "\nfile " << partial
          << "\nend\n";
    }
    std::vector<std::string> Debris() const {
        std::vector<std::string> left;
        for (const auto& f : {work, undo, partial, manifest})
            if (FileExists(f)) left.push_back(f);
        return left;
    }

    std::string source;
    std::vector<std::int16_t> edited = std::vector<std::int16_t>(2 * 3000);
    std::string work = dir.file("~0A01.tmp");
    std::string undo = dir.file("~0A02.tmp");
    std::string partial = dir.file(".~song.wav");
    std::string stranger = dir.file("~0A03.tmp");
    std::string manifest;
    const std::string question =
        "Kestrune closed unexpectedly while song.wav had unsaved changes. Recover them?";
};

TEST_F(CrashLeftovers, YesOpensTheEditedAudioAsAModifiedDocument) {
    commandDialogs.answers.push_back(TDlgResult::Yes);
    // The file on the command line waits: the recovered document takes the window.
    Tmainform& w = StartCommands({QString::fromStdString(dir.file("other.wav"))});
    EXPECT_EQ(commandDialogs.Texts("Confirmation"), std::vector<std::string>{question});
    WaitIdle();
    ASSERT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());
    EXPECT_EQ(w.Document().SourceName(), source);
    EXPECT_EQ(ReadWavSamples(w.Document().WorkFile()), edited);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("song.wav - Kestrune"));
    EXPECT_TRUE(Debris().empty());
    EXPECT_TRUE(FileExists(stranger));

    // It is an unsaved document like any other: Ctrl+S writes it over its source.
    Key(Qt::Key_S, Qt::ControlModifier);
    WaitIdle();
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_EQ(ReadWavSamples(source), edited);
}

TEST_F(CrashLeftovers, NoDeletesOnlyWhatTheManifestListsAndOpensTheCommandLine) {
    commandDialogs.answers.push_back(TDlgResult::No);
    const std::string other = Tone("other.wav", 0.5);
    Tmainform& w = StartCommands({QString::fromStdString(other)});
    EXPECT_EQ(commandDialogs.Texts("Confirmation"), std::vector<std::string>{question});
    WaitIdle();
    EXPECT_EQ(w.Document().SourceName(), other);
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_TRUE(Debris().empty());
    EXPECT_TRUE(FileExists(stranger));
}

TEST_F(CrashLeftovers, AManifestWithoutEditsIsCleanedUpWithoutAQuestion) {
    std::string text;
    {
        std::ifstream in(manifest);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    text.replace(text.find("modified 1"), 10, "modified 0");
    std::ofstream(manifest, std::ios::trunc) << text;
    Tmainform& w = StartCommands();
    EXPECT_TRUE(commandDialogs.Texts("Confirmation").empty());
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_TRUE(Debris().empty());
    EXPECT_TRUE(FileExists(stranger));
}

}  // namespace
}  // namespace kestrune::test
