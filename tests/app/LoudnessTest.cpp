// The selection's loudness on the selection panel (measured beside the window, never holding
// the document) and "Normalize loudness…" with the real effect dialog.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>
#include <numbers>
#include <set>
#include <shared_mutex>

#include "analysis/SelectionLoudness.h"
#include "app/LoudnessText.h"
#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

class LoudnessTest : public CommandsTest {
  protected:
    // A stereo WAV file of 1 kHz sine, one stretch per (seconds, dBFS) in `parts`; with `bursts`
    // the sine sounds only for 2 ms every half second (little loudness, full peaks).
    std::string Sine(const std::string& name,
                     std::initializer_list<std::pair<double, double>> parts, bool bursts = false) {
        std::vector<std::int16_t> samples;
        std::uint32_t n = 0;
        for (const auto& [seconds, dbfs] : parts) {
            const double amplitude = 32767 * std::pow(10.0, dbfs / 20);
            for (auto end = n + static_cast<std::uint32_t>(seconds * 44100); n < end; ++n) {
                const bool on = !bursts || n % 22050 < 88;
                const double v =
                    on ? amplitude * std::sin(2 * std::numbers::pi * 1000 * n / 44100) : 0;
                samples.push_back(static_cast<std::int16_t>(std::lround(v)));
                samples.push_back(static_cast<std::int16_t>(std::lround(v)));
            }
        }
        const std::string path = dir.file(name);
        WriteWav(path, 2, samples);
        return path;
    }
    // What the engine's meter says of frames [start, end) of the document as it is now.
    Loudness Meter(std::uint32_t start, std::uint32_t end) {
        Twavefile& d = form->Document();
        const std::atomic<bool> never{false};
        std::shared_lock lock(d.StoreLock());
        return *LoudnessMeter::Measure(*d.Current(), d.Channels(), d.SampleRate(), start, end,
                                       never);
    }
    std::vector<std::int16_t> AllSamples() {
        Twavefile& d = form->Document();
        std::vector<std::int16_t> s(std::size_t{d.Frames()} * d.Channels());
        std::shared_lock lock(d.StoreLock());
        d.Current()->readblock(s.data(), 0, static_cast<std::uint32_t>(s.size() - 1));
        return s;
    }
    void Select(const char* start, const char* stop) {
        form->selstart->setText(QString::fromLatin1(start));
        form->selstop->setText(QString::fromLatin1(stop));
        form->sel->setChecked(false);
        QTest::mouseClick(form->sel, Qt::LeftButton);
        ASSERT_TRUE(form->Selection().Active());
    }
    // Runs the event loop until the label shows a measured value.
    void WaitMeasured() {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !form->Document().Busy() && !form->LoudnessMeasure().Pending(); },
            120000));
    }
    // What the label says to a screen reader: what it measured, and the value.
    std::string Label() const { return form->LoudnessLabel->accessibleName().toStdString(); }
    static std::string Whole(const Loudness& l) {
        return "Whole audio loudness " + LoudnessText(l).toStdString();
    }
    static std::string Part(const Loudness& l) {
        return "Selection loudness " + LoudnessText(l).toStdString();
    }
    static constexpr const char* Measuring = "Measuring…";
};

TEST_F(LoudnessTest, TheLabelShowsTheMetersFiguresOfTheSelectionOrElseTheWholeAudio) {
    Tmainform& w = StartCommands();
    EXPECT_FALSE(w.LoudnessLabel->isVisible());  // nothing to measure
    Load(Sine("levels.wav", {{3, -20}, {3, -30}}));
    EXPECT_TRUE(w.LoudnessLabel->isVisible());
    WaitMeasured();
    EXPECT_EQ(Label(), Whole(Meter(0, w.Document().Frames())));
    EXPECT_EQ(w.LoudnessLabel->toolTip().toStdString().rfind("Whole audio loudness", 0), 0u);

    // A −20 dBFS sine in both channels: −20 LUFS by the standard, its true peak at −20 dBTP.
    Select("000:00.000", "000:03.000");
    // Until the selection has settled and been read.
    EXPECT_EQ(w.LoudnessLabel->text().toStdString(), Measuring);
    EXPECT_EQ(Label(), std::string("Selection loudness ") + Measuring);
    WaitMeasured();
    const Loudness loud = Meter(0, 132300);
    EXPECT_NEAR(loud.integrated, -20.0, 0.05);
    EXPECT_NEAR(loud.truePeak, -20.0, 0.05);
    EXPECT_EQ(Label(), Part(loud));

    // A new selection replaces it; so does dropping the selection.
    Select("000:03.000", "000:06.000");
    WaitMeasured();
    EXPECT_EQ(Label(), Part(Meter(132300, 264600)));
    EXPECT_EQ(w.LoudnessLabel->text().toStdString(), "−30.0 LUFS\npeak −30.0 dBTP");
    w.DeselectAllAction->trigger();
    WaitMeasured();
    EXPECT_EQ(Label(), Whole(Meter(0, w.Document().Frames())));

    // Closed: nothing left to show.
    w.CloseAction->trigger();
    WaitIdle();
    EXPECT_FALSE(w.LoudnessLabel->isVisible());
}

TEST_F(LoudnessTest, ALongMeasurementLeavesTheDocumentIdleAndAnEditDropsIt) {
    Tmainform& w = StartCommands();
    Load(Sine("long.wav", {{200, -20}}));
    const std::uint32_t threeMinutes = 180 * 44100;
    const std::string before = Part(Meter(0, threeMinutes));

    Select("000:00.000", "003:00.000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.LoudnessMeasure().Reading(); }, 60000));
    // While the reader reads, the window is as idle as ever: every command as the situation
    // says, the document not busy.
    EXPECT_FALSE(w.Document().Busy());
    EXPECT_EQ(w.Commands(), DeriveCommandState(w.Situation()));
    for (QAction* a : {w.FadeInAction, w.LoudnessAction, w.CutAction, w.PlayAction,
                       w.SaveSelectedAction, w.SuggestAction})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(w.LoudnessLabel->text().toStdString(), Measuring);

    // An edit starts at once and drops the measurement: the value of the audio before it is
    // never shown, during the edit or after it.
    w.FadeInAction->trigger();
    EXPECT_TRUE(w.Document().Busy());
    EXPECT_FALSE(w.LoudnessMeasure().Pending());  // dropped at once, not when the audio is swapped
    EXPECT_FALSE(w.LoudnessLabel->isEnabled());   // dimmed while the audio changes
    std::set<std::string> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown.insert(Label());
            return !w.Document().Busy() && !w.LoudnessMeasure().Pending();
        },
        120000));
    shown.insert(Label());
    const std::string after = Part(Meter(0, threeMinutes));
    ASSERT_NE(after, before);  // the fade made it quieter
    EXPECT_EQ(Label(), after);
    EXPECT_TRUE(w.LoudnessLabel->isEnabled());
    EXPECT_EQ(shown,
              (std::set<std::string>{std::string("Selection loudness ") + Measuring, after}));
}

TEST_F(LoudnessTest, NormalizeLoudnessReachesTheTargetAndUndoRestoresEverySample) {
    Tmainform& w = StartCommands();
    Load(Sine("quiet.wav", {{2, -20}, {2, -32}}));
    EXPECT_TRUE(w.LoudnessAction->isEnabled());
    Select("000:02.000", "000:04.000");
    const std::vector<std::int16_t> original = AllSamples();

    // Cancelled: nothing happens.
    commandDialogs.Type(std::nullopt);
    w.LoudnessAction->trigger();
    EXPECT_FALSE(w.Document().Busy());

    commandDialogs.Type("");  // OK on the proposed −14 LUFS
    w.LoudnessAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 2u);
    EXPECT_EQ(commandDialogs.effects[1].caption, "Normalize loudness (selection)");
    EXPECT_EQ(commandDialogs.effects[1].group, "Target (LUFS)");
    EXPECT_EQ(commandDialogs.effects[1].proposed, "-14");
    const Loudness reached = Meter(88200, 176400);
    EXPECT_NEAR(reached.integrated, -14.0, 0.5);
    const std::vector<std::int16_t> changed = AllSamples();
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 2 * 88200, changed.begin()));
    EXPECT_EQ(w.FeedbackLabel->text().toStdString().rfind("Loudness −14.0 LUFS (was −32.0 LUFS", 0),
              0u)
        << w.FeedbackLabel->text().toStdString();
    // The selection stays, and the label measures it anew.
    EXPECT_TRUE(w.Selection().Active());
    WaitMeasured();
    EXPECT_EQ(Label(), Part(reached));

    w.UndoAction->trigger();
    WaitIdle();
    EXPECT_EQ(AllSamples(), original);
    WaitMeasured();
    EXPECT_EQ(Label(), Part(Meter(88200, 176400)));
}

TEST_F(LoudnessTest, PeaksThatStopTheGainShortOfTheTargetAreSaid) {
    Tmainform& w = StartCommands();
    // Short bursts 4 dB under full scale: far too quiet for −14 LUFS, and no room above −1 dBTP
    // for more than about 3 dB.
    Load(Sine("bursts.wav", {{4, -4}}, true));
    const Loudness before = Meter(0, w.Document().Frames());
    commandDialogs.Type("-10");
    w.LoudnessAction->trigger();
    WaitIdle();
    ASSERT_EQ(commandDialogs.effects.size(), 1u);
    EXPECT_EQ(commandDialogs.effects[0].caption, "Normalize loudness (whole audio)");
    const std::string said = w.FeedbackLabel->text().toStdString();
    EXPECT_NE(said.find("short of the −10.0 LUFS asked for"), std::string::npos) << said;
    const Loudness after = Meter(0, w.Document().Frames());
    EXPECT_LT(after.truePeak, -0.9);
    EXPECT_GT(after.integrated, before.integrated + 2);
    EXPECT_LT(after.integrated, -20);
}

}  // namespace
}  // namespace kestrune::test
