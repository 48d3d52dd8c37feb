// Loop and the clean edges in the window: Loop plays the selection over and over until Stop,
// Space or Escape (its toggle follows); Z on the waveform and the menu snap the edges to upward
// zero crossings; Trim silence moves them inward past silence; both read beside the window and
// never change a selection chosen meanwhile.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "app/EdgeCleaner.h"
#include "app/TActionMenu.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

constexpr std::uint32_t Rate = 44100;

class LoopAndEdgesTest : public WindowTest {
  protected:
    // Stereo: `pieces` one after another, each `seconds` long, either silence, a 441 Hz sine in
    // both channels (100 frames a period: upward zero crossings at every hundredth frame from
    // the piece's start), or a steady positive level (no crossing at all).
    enum class Piece { Silence, Sine, Level };
    std::string Fixture(const std::string& name,
                        std::initializer_list<std::pair<Piece, double>> pieces) {
        samples.clear();
        for (const auto& [piece, seconds] : pieces) {
            const auto frames = static_cast<std::size_t>(seconds * Rate);
            for (std::size_t f = 0; f < frames; ++f) {
                double v = 0;
                if (piece == Piece::Sine) v = 8000 * std::sin(2 * M_PI * double(f % 100) / 100);
                if (piece == Piece::Level) v = 3000;
                const auto s = static_cast<std::int16_t>(std::lround(v));
                samples.push_back(s);
                samples.push_back(s);
            }
        }
        const std::string path = dir.file(name);
        WriteWav(path, 2, samples);
        return path;
    }
    // The two channels' sum at `frame`.
    int Sum(std::uint32_t frame) const { return samples[2 * frame] + samples[2 * frame + 1]; }
    bool UpwardCrossing(std::uint32_t frame) const {
        return frame > 0 && Sum(frame - 1) < 0 && Sum(frame) >= 0;
    }

    // Waits for the edges read beside the window to come back and be applied.
    void WaitForEdges() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Edges().Running(); }, 20000));
        QApplication::processEvents();
    }
    void FocusView() {
        form->View().setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->View().hasFocus(); }, 1000));
    }

    std::vector<std::int16_t> samples;
};

TEST_F(LoopAndEdgesTest, LoopPlaysTheSelectionOverAndOverUntilStopSpaceOrEscape) {
    Tmainform& w = Start();
    EXPECT_FALSE(w.LoopAction->isEnabled());
    Load(Tone("loop.wav", 3));
    EXPECT_FALSE(w.LoopAction->isEnabled()) << "nothing selected";
    const std::uint32_t start = Rate / 2, end = start + Rate / 4;
    w.Selection().Set(start, end, true);
    ASSERT_TRUE(w.LoopAction->isEnabled());
    auto* button = w.ToolBar1->findChild<QToolButton*>(QStringLiteral("LoopButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), w.LoopAction);
    EXPECT_TRUE(w.ViewMenu->actions().contains(w.LoopAction));

    const auto expectLooping = [&](bool looping, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(w.Playback().Playing(), looping);
        EXPECT_EQ(w.Playback().Looping(), looping);
        EXPECT_EQ(w.LoopAction->isChecked(), looping);
        EXPECT_EQ(button->isChecked(), looping);
        EXPECT_EQ(w.StopAction->isEnabled(), looping);
    };
    // The stop keys, each after Ctrl+L has started the loop again.
    const std::pair<const char*, std::function<void()>> stops[] = {
        {"Space", [&] { QTest::keyClick(&w, Qt::Key_Space); }},
        {"Escape", [&] { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Stop", [&] { w.StopAction->trigger(); }},
        {"the toggle", [&] { button->click(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        expectLooping(true, "after Ctrl+L");
        EXPECT_EQ(w.View().playStartFrame(), start);
        stop();
        expectLooping(false, "stopped");
    }

    // Past the selection's end the cursor wraps to its start, and playback goes on.
    button->click();
    expectLooping(true, "from the toolbar");
    std::uint32_t last = 0;
    bool inside = false, wrapped = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::uint32_t now = w.View().cursorFrame();
            if (now >= start && now < end) {
                wrapped = wrapped || (inside && now < last);
                inside = true;
                last = now;
            } else {
                EXPECT_FALSE(inside) << "the cursor left the selection: " << now;
            }
            return wrapped;
        },
        20000));
    expectLooping(true, "after the wrap");

    // Loop while the selection plays once turns it into a loop; Play afterwards plays once.
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_Space);
    ASSERT_TRUE(w.Playback().Playing());
    EXPECT_FALSE(w.Playback().Looping());
    EXPECT_FALSE(w.LoopAction->isChecked());
    w.LoopAction->trigger();
    expectLooping(true, "Loop during Play");
    QTest::keyClick(&w, Qt::Key_Space);
    w.PlayAction->trigger();
    EXPECT_TRUE(w.Playback().Playing());
    EXPECT_FALSE(w.Playback().Looping());
    EXPECT_FALSE(w.LoopAction->isChecked());
    w.StopAction->trigger();
}

TEST_F(LoopAndEdgesTest, SnapMovesEachEdgeToTheNearestUpwardZeroCrossingWithin10Ms) {
    // 0–2 s sine, 2–3 s a steady level, 3–4 s sine.
    Tmainform& w = Start();
    Load(Fixture("snap.wav", {{Piece::Sine, 2}, {Piece::Level, 1}, {Piece::Sine, 1}}));
    const struct {
        std::uint32_t start, end;  // asked
        std::uint32_t snappedStart, snappedEnd;
        bool fromMenu;
        const char* what;
    } cases[] = {
        {Rate + 30, Rate + 260, Rate, Rate + 300, false, "each to the nearer crossing"},
        {Rate + 50, Rate + 1050, Rate, Rate + 1000, true, "a tie goes to the earlier one"},
        {Rate, Rate + 1000, Rate, Rate + 1000, false, "already on crossings"},
        // 2.5 s lies 500 ms inside the level: that edge stays; the start still moves.
        {Rate + 7, 5 * Rate / 2, Rate, 5 * Rate / 2, true, "no crossing near the end"},
        // The sine after the level starts at 3 s from above zero: no upward crossing there,
        // and the next one (3 s + 100 frames) lies beyond the start's 10 ms (441 frames).
        {3 * Rate - 439, 3 * Rate + 4, 3 * Rate - 439, 3 * Rate + 100, false,
         "the level's end is no upward crossing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.Selection().Set(c.start, c.end, true);
        if (c.fromMenu) {
            ASSERT_TRUE(w.ViewMenu->actions().contains(w.SnapAction));
            ASSERT_TRUE(w.SnapAction->isEnabled());
            w.SnapAction->trigger();
        } else {
            FocusView();
            QTest::keyClick(&w.View(), Qt::Key_Z);
        }
        EXPECT_FALSE(w.Document().Busy());
        WaitForEdges();
        const TSelection s = w.Selection().Selection();
        EXPECT_EQ(s, (TSelection{c.snappedStart, c.snappedEnd, true}));
        for (std::uint32_t edge : {s.start, s.end}) {
            if (edge != c.start && edge != c.end) {
                EXPECT_TRUE(UpwardCrossing(edge)) << edge;
            }
        }
        EXPECT_EQ(w.View().selStart(), s.start);
        EXPECT_EQ(w.View().selEnd(), s.end);
    }
    EXPECT_EQ(w.FeedbackLabel->text(), "Edges snapped to zero crossings");
}

TEST_F(LoopAndEdgesTest, TrimSilenceSelectsTheToneBetweenTwoSecondsOfSilence) {
    Tmainform& w = Start();
    Load(Fixture("trim.wav", {{Piece::Silence, 2}, {Piece::Sine, 3}, {Piece::Silence, 2}}));
    ASSERT_TRUE(w.ViewMenu->actions().contains(w.TrimSilenceAction));
    w.SelectAllAction->trigger();
    ASSERT_TRUE(w.TrimSilenceAction->isEnabled());
    w.TrimSilenceAction->trigger();
    EXPECT_FALSE(w.Document().Busy()) << "the scan runs beside the document";
    WaitForEdges();
    const TSelection s = w.Selection().Selection();
    ASSERT_TRUE(s.active);
    const std::uint32_t tenMs = Rate / 100;
    EXPECT_LE(std::max(s.start, 2 * Rate) - std::min(s.start, 2 * Rate), tenMs) << s.start;
    EXPECT_LE(std::max(s.end, 5 * Rate) - std::min(s.end, 5 * Rate), tenMs) << s.end;
    EXPECT_TRUE(w.FeedbackLabel->text().startsWith(QStringLiteral("Silence trimmed: 2.0")))
        << w.FeedbackLabel->text().toStdString();

    // Inside the tone there is nothing to trim.
    w.Selection().Set(3 * Rate, 4 * Rate, true);
    w.TrimSilenceAction->trigger();
    WaitForEdges();
    EXPECT_EQ(w.Selection().Selection(), (TSelection{3 * Rate, 4 * Rate, true}));
    EXPECT_EQ(w.FeedbackLabel->text(), "No silence at the edges");

    // A selection chosen before the scan came back stands.
    w.SelectAllAction->trigger();
    w.TrimSilenceAction->trigger();
    w.Selection().Set(Rate, 6 * Rate, true);
    WaitForEdges();
    EXPECT_EQ(w.Selection().Selection(), (TSelection{Rate, 6 * Rate, true}));
}

TEST_F(LoopAndEdgesTest, ZTypedIntoATextFieldIsTypingAndSnapsNothing) {
    Tmainform& w = Start();
    Load(Fixture("typing.wav", {{Piece::Sine, 2}}));
    const TSelection asked{22030, Rate + 30, true};
    w.Selection().Set(asked.start, asked.end, true);

    w.FilenameEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FilenameEdit->hasFocus(); }, 1000));
    w.FilenameEdit->setText(QStringLiteral("ring"));
    QTest::keyClick(w.FilenameEdit, 'z');
    EXPECT_EQ(w.FilenameEdit->text(), "ringz");
    // The time fields take digits only: Z changes neither the field nor the selection.
    w.selstart->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selstart->hasFocus(); }, 1000));
    const QString field = w.selstart->displayText();
    QTest::keyClick(w.selstart, 'z');
    EXPECT_EQ(w.selstart->displayText(), field);
    QApplication::processEvents();
    EXPECT_FALSE(w.Edges().Running());
    EXPECT_EQ(w.Selection().Selection(), asked);

    // On the waveform the same key snaps.
    FocusView();
    QTest::keyClick(&w.View(), Qt::Key_Z);
    WaitForEdges();
    EXPECT_EQ(w.Selection().Selection(), (TSelection{22000, Rate, true}));
}

}  // namespace
}  // namespace kestrune::test
