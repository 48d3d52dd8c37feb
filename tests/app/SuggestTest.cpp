// "Suggest" in the window: the chorus of a song selected from Ctrl+G, found beside the window
// (the document stays idle), said on the feedback line; Escape stops the search.

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include "app/ChorusSuggest.h"
#include "tests/analysis/SongMaker.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using SuggestTest = WindowTest;

// Ctrl+G starts the search. While it runs, the document is not busy, Suggest is disabled and
// Cancel is enabled. Once Running turns false, the selection, the view, Create Ringtone and the
// feedback line all reflect the range that was found, and Suggest and Cancel return to their idle
// states.
TEST_F(SuggestTest, CtrlGSelectsTheChorusWhileTheDocumentStaysIdle) {
    const Song song = MakeSong(1, true);
    const std::string path = dir.file("song.wav");
    WriteWav(path, 2, song.samples);
    Tmainform& w = Start();
    EXPECT_FALSE(w.SuggestAction->isEnabled());
    Load(path);
    ASSERT_TRUE(w.SuggestAction->isEnabled());

    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(w.Suggestion().Running());
    EXPECT_FALSE(w.Document().Busy());  // the finder reads beside the window
    EXPECT_FALSE(w.SuggestAction->isEnabled());
    EXPECT_TRUE(w.CancelAction->isEnabled());
    // A full song can take long to analyse, so the wait allows up to a minute; processEvents then
    // lets the updates that were posted reach the widgets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Suggestion().Running(); }, 60000));
    QApplication::processEvents();

    const TSelection s = w.Selection().Selection();
    ASSERT_TRUE(s.active);
    // Selection frames are turned into seconds at 44100 per second before FindsChorus judges them,
    // with a 40 s limit.
    EXPECT_TRUE(FindsChorus(song, s.start / 44100.0, s.end / 44100.0, 40.0))
        << s.start / 44100.0 << " – " << s.end / 44100.0 << " in " << song.form;
    EXPECT_EQ(w.View().selStart(), s.start);
    EXPECT_TRUE(w.CreateRingtone->isEnabled());
    EXPECT_TRUE(w.FeedbackLabel->text().startsWith(QStringLiteral("Chorus at ")))
        << w.FeedbackLabel->text().toStdString();
    EXPECT_TRUE(w.FeedbackLabel->text().contains(QStringLiteral("repeats")));
    // The feedback text is copied into the accessible description, so assistive tools read the
    // same message.
    EXPECT_EQ(w.FeedbackLabel->accessibleDescription(), w.FeedbackLabel->text());
    EXPECT_TRUE(w.SuggestAction->isEnabled());
    EXPECT_FALSE(w.CancelAction->isEnabled());
}

// Uses a 50 s tone. Escape ends the first search, and no selection appears even 200 ms later. A
// second search finishes with a selection of at most 40 s inside the document, and the message
// says no repeat was found.
TEST_F(SuggestTest, EscapeStopsTheSearchAndATonePicksItsLivelierPart) {
    Tmainform& w = Start();
    Load(Tone("tone.wav", 50));
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(w.Suggestion().Running());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.Suggestion().Running());
    EXPECT_EQ(w.FeedbackLabel->text(), "Chorus search cancelled");
    QTest::qWait(200);  // what the stopped search might still post changes nothing
    EXPECT_FALSE(w.Selection().Active());

    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Suggestion().Running(); }, 60000));
    QApplication::processEvents();
    const TSelection s = w.Selection().Selection();
    EXPECT_TRUE(s.active);
    EXPECT_LE(s.end, w.Document().Frames());
    // 40u * 44100 is 1764000 frames, which is 40 s at 44.1 kHz.
    EXPECT_LE(s.length(), 40u * 44100);
    EXPECT_TRUE(w.FeedbackLabel->text().startsWith(QStringLiteral("No repeat found")))
        << w.FeedbackLabel->text().toStdString();
}

}  // namespace
}  // namespace kestrune::test
