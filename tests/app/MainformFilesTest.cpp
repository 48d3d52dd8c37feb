// Opening and closing files: the command line, the open command, drops, the labels, and what
// happens while an operation runs.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <cstdio>

#include <QTimer>
#include "app/TProgress.h"

#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using MainformFilesTest = WindowTest;

const std::string DemoClip = KESTRUNE_SOURCE_DIR "/demo/demo-clip.mp3";

TEST_F(MainformFilesTest, OneArgumentOpensTheFileAndFillsTheLabels) {
    Tmainform& w = Start({QString::fromStdString(DemoClip)});
    ASSERT_TRUE(w.Document().Ready());
    EXPECT_EQ(w.Document().SourceName(), DemoClip);
    EXPECT_EQ(w.windowTitle(), "demo-clip.mp3 - Kestrune");
    // The application's display name stays unset: Qt would append it to every title.
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
    // Title and artist come from the file's tags.
    EXPECT_EQ(w.SongLabel->text(), "Kestrune Demo");
    EXPECT_EQ(w.ArtistLabel->text(), "Kestrune");
    EXPECT_EQ(w.TotalLabel->text(), "00:30.000");
    EXPECT_EQ(w.FilenameEdit->text(), "demo-clip");
    EXPECT_EQ(w.CurLabel->text(), "00:00.000");
    EXPECT_FALSE(w.ProgressDialog().isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainformFilesTest, TwoArgumentsOpenNothing) {
    const std::string a = Tone("a.wav", 0.5), b = Tone("b.wav", 0.5);
    Tmainform& w = Start({QString::fromStdString(a), QString::fromStdString(b)});
    EXPECT_FALSE(w.Document().Busy());
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_EQ(w.windowTitle(), "Kestrune");
    EXPECT_EQ(w.SongLabel->text(), "Load audio file");
}

TEST_F(MainformFilesTest, AFileWithoutTagsShowsItsNameAndABlankArtist) {
    const std::string path = Tone("My.Song.wav", 2.25, 1);
    Tmainform& w = Start();
    dialogs.files.push_back(path);
    w.OpenAction->trigger();
    WaitIdle();
    ASSERT_TRUE(w.Document().Ready());
    EXPECT_EQ(dialogs.shown.front().kind, "OpenFile");
    EXPECT_EQ(dialogs.shown.front().text, Tmainform::OpenFilter);
    EXPECT_EQ(w.SongLabel->text(), "My.Song.wav");
    EXPECT_EQ(w.ArtistLabel->text(), "");
    EXPECT_EQ(w.TotalLabel->text(), "00:02.250");
    EXPECT_EQ(w.FilenameEdit->text(), "My.Song");
    EXPECT_EQ(w.windowTitle(), "My.Song.wav - Kestrune");

    // Cancelling the open dialog changes nothing.
    w.FilenameEdit->setText("typed");
    w.OpenAction->trigger();
    EXPECT_EQ(w.Document().SourceName(), path);
    EXPECT_EQ(w.FilenameEdit->text(), "typed");
}

TEST_F(MainformFilesTest, AFileThatCannotBeReadKeepsTheDocumentShownAndItsLabels) {
    Tmainform& w = Start();
    Load(Tone("good.wav", 3));
    const std::string broken = dir.file("broken.mp3");
    {
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        std::fputs("not audio at all", f);
        std::fclose(f);
    }
    w.Document().InsertSilence(0, 4410);  // an unsaved change, kept with its history
    WaitIdle();
    dialogs.answers.push_back(TDlgResult::No);
    w.openfile(broken);
    WaitIdle();
    // The document shown stays open, its changes and history too; every label describes it.
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.Document().Modified());
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_EQ(w.Document().SourceName(), dir.file("good.wav"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text,
              "Could not import audio file. Format not supported or file broken");
    EXPECT_EQ(dialogs.shown[1].icon, TMsgIcon::Warning);
    EXPECT_EQ(w.windowTitle(), "good.wav - Kestrune");
    EXPECT_EQ(w.SongLabel->text(), "good.wav");
    EXPECT_EQ(w.FilenameEdit->text(), "good");
    EXPECT_EQ(w.TotalLabel->text(), "00:03.100");
    EXPECT_FALSE(w.ProgressDialog().isVisible());
    EXPECT_EQ(w.Document().Frames(), 3u * 44100 + 4410);
    // Nothing of the failed load is left, and the same file can be tried again.
    // The two sources, the working file, the undo file and the recovery manifest.
    EXPECT_EQ(dir.list().size(), 2u + 2u + 1u);
    dialogs.answers.push_back(TDlgResult::No);
    w.openfile(broken);
    WaitIdle();
    // Tried again, not "This file already loaded".
    EXPECT_EQ(dialogs.Texts("MessageBox"),
              (std::vector<std::string>(
                  2, "Could not import audio file. Format not supported or file broken")));
}

TEST_F(MainformFilesTest, TheSameFileTwiceIsRefused) {
    const std::string path = Tone("song.wav", 1);
    Tmainform& w = Start();
    Load(path);
    w.SelectAllAction->trigger();
    ASSERT_TRUE(w.View().hasSelection());
    w.openfile(path);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "MessageBox");
    EXPECT_EQ(dialogs.shown[0].text, "This file already loaded");
    EXPECT_EQ(dialogs.shown[0].caption, "song.wav - Kestrune");
    EXPECT_EQ(dialogs.shown[0].icon, TMsgIcon::None);
    // Nothing else changed: still loaded, still selected.
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_TRUE(w.View().hasSelection());
    EXPECT_FALSE(w.Document().Busy());
}

TEST_F(MainformFilesTest, OnlyTheFirstDroppedFileOpens) {
    const std::string a = Tone("first.wav", 0.5), b = Tone("second.wav", 0.5),
                      c = Tone("third.wav", 0.5);
    Tmainform& w = Start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b)),
                  QUrl::fromLocalFile(QString::fromStdString(c))});
    const QPoint at = w.Panel2->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Document().Ready(); }, 10000));
    WaitIdle();
    EXPECT_EQ(w.Document().SourceName(), a);
    EXPECT_EQ(w.windowTitle(), "first.wav - Kestrune");
}

TEST_F(MainformFilesTest, ADroppedFileAsksToSaveChangesAndCancelKeepsTheDocument) {
    const std::string a = Tone("kept.wav", 1), b = Tone("other.wav", 1);
    Tmainform& w = Start();
    Load(a);
    w.Document().InsertSilence(0, 100);  // any edit marks the document modified
    WaitIdle();
    ASSERT_TRUE(w.Document().Modified());
    dialogs.answers.push_back(TDlgResult::Cancel);
    w.openfile(b);
    ASSERT_EQ(dialogs.Texts("Confirmation"),
              std::vector<std::string>{"Would you like to save changes?"});
    EXPECT_EQ(w.Document().SourceName(), a);
    EXPECT_TRUE(w.Document().Ready());
    EXPECT_EQ(w.windowTitle(), "kept.wav - Kestrune");
}

TEST_F(MainformFilesTest, WhileAnOperationRunsOpeningAndClosingAreRefused) {
    const std::string big = Tone("big.wav", 120), small = Tone("small.wav", 1);
    Tmainform& w = Start();
    w.openfile(big);
    ASSERT_TRUE(w.Document().Busy());  // no progress reported yet

    // Closing: refused with the confirmation box and its one OK button.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // Opening another file: refused the same way; the caption and scroll bar stay.
    w.Scroll->setRange(0, 50);
    w.openfile(small);
    const auto refusals = dialogs.Texts("Confirmation");
    ASSERT_EQ(refusals.size(), 2u);
    for (const auto& d : dialogs.shown) {
        EXPECT_EQ(d.text, "Please wait. Operation in progress...");
        EXPECT_EQ(d.caption, "Confirm");
        EXPECT_EQ(d.buttons, static_cast<unsigned>(mbOK));
    }
    // Until the file has loaded, the window still describes what it shows (nothing yet).
    EXPECT_EQ(w.windowTitle(), "Kestrune");
    EXPECT_EQ(w.Scroll->maximum(), 50);

    // The progress dialog shows the load's progress while it runs, and goes when it ends.
    // (Ticks of the progress timer are also run here, more often than every 50 ms, so that a
    // fast load is still seen.)
    bool shown = false;
    while (w.Document().Busy()) {
        w.ProgressTimerTimer();
        shown = shown ||
                (w.ProgressDialog().isVisible() && w.ProgressDialog().ProgressBar->value() > 0);
        QTest::qWait(2);
    }
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w.ProgressDialog().isVisible());
    EXPECT_EQ(w.ProgressDialog().ProgressBar->value(), 0);
    EXPECT_EQ(w.ProgressDialog().windowTitle(), "Operation in progress...");
    EXPECT_EQ(w.Document().SourceName(), big);
    EXPECT_EQ(w.TotalLabel->text(), "02:00.000");
    EXPECT_EQ(w.windowTitle(), "big.wav - Kestrune");
    // Now the window closes.
    EXPECT_TRUE(w.close());
}

TEST_F(MainformFilesTest, CloseEmptiesTheHeaderAndTheSelectionCommands) {
    Tmainform& w = Start();
    Load(Tone("closing.wav", 2));
    w.SelectAllAction->trigger();
    ASSERT_TRUE(w.CopyAction->isEnabled());
    ASSERT_TRUE(w.CreateRingtone->isEnabled());
    w.CloseAction->trigger();
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_EQ(w.windowTitle(), "Kestrune");
    EXPECT_EQ(w.TotalLabel->text(), "00:00.000");
    EXPECT_EQ(w.SongLabel->text(), "No file loaded");
    EXPECT_EQ(w.ArtistLabel->text(), "");
    // Every control shows the state the window is in: nothing to select, play or edit.
    for (QAction* a :
         {w.CutAction, w.CopyAction, w.DeleteAction, w.SaveSelectedAction, w.SplitAction,
          w.PlayAction, w.FadeInAction, w.NormalizationAction, w.ReverseAction, w.SilenceAction,
          w.SaveAction, w.CloseAction, w.SelectAllAction, w.ZoomInAction, w.PasteAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    EXPECT_FALSE(w.sel->isChecked());
    EXPECT_FALSE(w.sel->isEnabled());
    EXPECT_FALSE(w.selstart->isEnabled());
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_EQ(w.selstart->displayText(), "000:00.000");
    EXPECT_EQ(w.selstop->displayText(), "000:00.000");
    EXPECT_TRUE(w.OpenAction->isEnabled());
    // Its working files are gone.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"closing.wav"}));
}

TEST_F(MainformFilesTest, YesToTheSaveQuestionSavesWithoutFreezingThenCloses) {
    const std::string song = Tone("saved.wav", 20);
    const std::int16_t original = ReadWavSamples(song)[1001];
    ASSERT_NE(original, 0);
    Tmainform& w = Start();
    Load(song);
    w.Document().Invert();
    WaitIdle();
    ASSERT_TRUE(w.Document().Modified());

    // Close: the save runs as an operation, the event loop keeps running, and the document
    // closes once the save has been written.
    dialogs.answers.push_back(TDlgResult::Yes);
    w.CloseAction->trigger();
    EXPECT_TRUE(w.Document().Busy());
    EXPECT_TRUE(w.Document().Ready());  // still shown while it is written
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 1000));
    WaitIdle();
    QApplication::processEvents();
    EXPECT_FALSE(w.Document().Ready());
    EXPECT_EQ(w.windowTitle(), "Kestrune");
    EXPECT_EQ(ReadWavSamples(song)[1001], static_cast<std::int16_t>(-original));

    // Closing the window: refused for now, closed when the save has been written.
    Load(song);
    w.Document().Invert();
    WaitIdle();
    dialogs.answers.push_back(TDlgResult::Yes);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    WaitIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_EQ(ReadWavSamples(song)[1001], original);
    // The closed window's parts live on until it is destroyed: a late open still works.
    w.openfile(song);
    WaitIdle();
    EXPECT_TRUE(w.Document().Ready());
}

}  // namespace
}  // namespace kestrune::test
