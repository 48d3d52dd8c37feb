// The chorus finder's parts on small fixtures: chroma of known chords, the tempo and beats of a
// click track, the repeat finder on a pattern of sections, and the choice rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>

#include "analysis/BeatGrid.h"
#include "analysis/ChorusChoice.h"
#include "analysis/Decimator.h"
#include "analysis/FeatureAnalyzer.h"
#include "analysis/RepeatFinder.h"

namespace kestrune {
namespace {

// Both Chord and Clicks generate at this rate, the rate the analyser is built with.
constexpr double kRate = 11025;

// Pushes the whole signal in one call, then Finish gives the features.
AudioFeatures Analyse(const std::vector<float>& x) {
    FeatureAnalyzer analyzer(kRate);
    analyzer.Push(x.data(), x.size());
    return analyzer.Finish();
}

// Notes (MIDI numbers) held together, each with three harmonics, for `seconds`.
std::vector<float> Chord(std::initializer_list<int> notes, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (int note : notes) {
        // MIDI note 69 is 440 Hz, and each semitone multiplies by 2^(1/12); note 60 gives about
        // 261.6 Hz.
        const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        for (std::size_t i = 0; i < x.size(); ++i)
            for (int h = 1; h <= 3; ++h)
                x[i] += static_cast<float>(0.1 / h * std::sin(2 * M_PI * hz * h * i / kRate));
    }
    return x;
}

TEST(Chroma, KnownChordsLightTheirPitchClasses) {
    struct Case {
        const char* name;
        std::initializer_list<int> notes;
        std::array<int, 3> classes;
    };
    // The expected classes are the notes mod 12: 60, 64, 67 give 0, 4, 7 and 42, 46, 49 give 6,
    // 10, 1.
    const Case cases[] = {
        {"C major", {60, 64, 67}, {0, 4, 7}},
        {"A minor", {57, 60, 64}, {9, 0, 4}},
        {"F# major, low", {42, 46, 49}, {6, 10, 1}},
        {"B flat major, high", {70, 74, 77}, {10, 2, 5}},
    };
    for (const Case& c : cases) {
        const AudioFeatures f = Analyse(Chord(c.notes, 2.0));
        ASSERT_FALSE(f.chroma.empty()) << c.name;
        Chroma mean{};
        // Five frames at each end are left out, so the sums come from frames inside the chord.
        for (std::size_t i = 5; i + 5 < f.chroma.size(); ++i)
            for (int p = 0; p < 12; ++p) mean[p] += f.chroma[i][p];
        std::array<int, 12> order;
        std::iota(order.begin(), order.end(), 0);
        // Pitch classes are ordered by strength; the top three are compared as sets after sorting,
        // since their order among themselves does not matter.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return mean[a] > mean[b]; });
        std::array<int, 3> top{order[0], order[1], order[2]}, want = c.classes;
        std::sort(top.begin(), top.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(top, want) << c.name;
        // The rest stay well below the chord's own notes.
        EXPECT_LT(mean[order[3]], 0.75f * mean[order[2]]) << c.name;
    }
}

TEST(Chroma, SilenceHasNoneAndNoOnsets) {
    // Three seconds of zeros, 33075 samples.
    const AudioFeatures f = Analyse(std::vector<float>(static_cast<std::size_t>(3 * kRate), 0.0f));
    for (const Chroma& c : f.chroma)
        for (float v : c) EXPECT_EQ(v, 0.0f);
    for (float o : f.onset) EXPECT_EQ(o, 0.0f);
    EXPECT_NEAR(f.duration, 3.0, 1e-9);
    // One frame per hop, a partial last hop counted: ceil(33075 / HarmonicHop).
    EXPECT_EQ(f.chroma.size(),
              static_cast<std::size_t>(std::ceil(3 * kRate / FeatureAnalyzer::HarmonicHop)));
}

TEST(Decimator, KeepsWhatChromaHearsAndDropsWhatWouldFoldOver) {
    // 440 Hz passes at its level; 9 kHz (past the new Nyquist frequency) is gone.
    for (const auto& [hz, passes] : {std::pair{440.0, true}, std::pair{9000.0, false}}) {
        Decimator d(44100, 2);
        // 44100 Hz reduced by 4 gives 11025 Hz, whose Nyquist frequency of 5512.5 Hz is below the
        // 9 kHz tone.
        ASSERT_EQ(d.Factor(), 4u);
        std::vector<std::int16_t> in(2 * 44100);
        for (std::size_t i = 0; i < 44100; ++i)
            in[2 * i] = in[2 * i + 1] =
                static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * hz * i / 44100));
        // Room for the 11025 outputs plus whatever Finish flushes from the filter.
        std::vector<float> out(44100 / 4 + d.Taps() + 2);
        std::size_t n = d.Push(in.data(), 44100, out.data());
        n += d.Finish(out.data() + n);
        EXPECT_EQ(n, 44100u / 4);
        float peak = 0;
        // 100 samples at each end are skipped, so the filter's start and end do not count.
        for (std::size_t i = 100; i + 100 < n; ++i) peak = std::max(peak, std::abs(out[i]));
        if (passes)
            EXPECT_NEAR(peak, 16000.0f / 32768, 0.02f) << hz;
        else
            EXPECT_LT(peak, 0.01f) << hz;
    }
}

// Clicks: short bursts at `bpm`, louder on every fourth.
std::vector<float> Clicks(double bpm, double seconds, double first) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    // A fixed seed keeps every run identical.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (int k = 0;; ++k) {
        // Click times are `first` plus whole beats; at 100 bpm that is 0.31, 0.91, 1.51 s and so
        // on.
        const auto at = static_cast<std::size_t>((first + k * 60.0 / bpm) * kRate);
        if (at >= x.size()) break;
        // A burst of up to 200 samples (about 18 ms), decaying with a time constant of 40 samples.
        for (std::size_t i = 0; i < 200 && at + i < x.size(); ++i)
            x[at + i] =
                (k % 4 == 0 ? 0.8f : 0.4f) * noise(rng) * std::exp(-static_cast<float>(i) / 40.0f);
    }
    return x;
}

TEST(BeatGrid, ClickTracksGiveTheirTempoAndBeats) {
    for (const double bpm : {72.0, 100.0, 128.0, 150.0}) {
        const double first = 0.31;
        const AudioFeatures f = Analyse(Clicks(bpm, 30.0, first));
        const BeatGrid grid = FindBeatGrid(f);
        EXPECT_NEAR(grid.bpm, bpm, 0.02 * bpm) << bpm;
        // Every beat of the grid within 30 ms of a click, and the grid covers the song.
        const double period = 60.0 / bpm;
        ASSERT_GT(grid.Beats(), 10u) << bpm;
        for (std::size_t k = 0; k < grid.Beats(); ++k) {
            // Distance from the nearest click. Adding ten periods keeps fmod's argument positive
            // for beats before `first`. At 100 bpm, an edge at 0.92 s gives fmod(6.61, 0.6) =
            // 0.01, which passes.
            const double phase = std::fmod(grid.edges[k] - first + 10 * period, period);
            EXPECT_LT(std::min(phase, period - phase), 0.03) << bpm << " beat " << k;
        }
        // The grid must start within one beat of the sound's start and end within one beat of its
        // end.
        EXPECT_LT(grid.edges.front(), period);
        EXPECT_GE(grid.edges.back(), 30.0 - period);
    }
}

TEST(BeatGrid, NoPulseStillGivesAGridOverTheWholeSound) {
    const AudioFeatures f = Analyse(std::vector<float>(static_cast<std::size_t>(10 * kRate), 0.0f));
    const BeatGrid grid = FindBeatGrid(f);
    // With no onsets at all, the grid falls back to 120 bpm.
    EXPECT_EQ(grid.bpm, 120.0);
    ASSERT_GE(grid.edges.size(), 2u);
    EXPECT_GE(grid.edges.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(grid.edges.begin(), grid.edges.end()));
    EXPECT_GE(grid.edges.back(), 9.5);
}

// Beat chroma for a pattern of sections ("ABACA"), eight bars of four beats each; each section
// letter has its own beats, each occurrence its own small differences.
std::vector<Chroma> Pattern(const std::string& form, const std::vector<int>& shifts = {}) {
    // A fixed seed, so the sections and their differences are the same on every run.
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0, 1);
    std::map<char, std::vector<Chroma>> music;
    for (char c : form)
        if (!music.count(c)) {
            // 32 beats per section, eight bars of four.
            std::vector<Chroma> beats(32);
            for (auto& b : beats)
                for (float& v : b) v = std::max(0.0f, noise(rng));
            music[c] = beats;
        }
    std::vector<Chroma> out;
    for (std::size_t s = 0; s < form.size(); ++s) {
        const int shift = s < shifts.size() ? shifts[s] : 0;
        for (const Chroma& b : music[form[s]]) {
            Chroma v{};
            // The shift rotates the pitch classes (1 is a semitone up); the added noise makes each
            // occurrence differ a little.
            for (int p = 0; p < 12; ++p) v[(p + shift) % 12] = b[p] + 0.15f * std::abs(noise(rng));
            const float mean = std::accumulate(v.begin(), v.end(), 0.0f) / 12;
            float norm = 0;
            for (float& x : v) {
                x -= mean;
                norm += x * x;
            }
            // Each beat is left with zero mean and unit length.
            for (float& x : v) x /= std::sqrt(norm);
            out.push_back(v);
        }
    }
    return out;
}

std::vector<bool> Bars(std::size_t beats) {
    std::vector<bool> bars(beats);
    // A bar starts on every fourth beat.
    for (std::size_t k = 0; k < beats; ++k) bars[k] = k % 4 == 0;
    return bars;
}

TEST(RepeatFinder, FindsEachRepeatedSectionWithItsOccurrences) {
    // I A B A B C A A: A heard four times (the last two in a row), B twice; I and C once.
    const auto beats = Pattern("IABABCAA");
    const auto sections = RepeatFinder().Sections(beats, Bars(beats.size()));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].repeats, 4);
    // Sections span 32 beats: A at 32, 96, 192 and 224. The last two are adjacent and come back as
    // one span, 192–256, while still counting as four repeats.
    EXPECT_EQ(sections[0].occurrences, (std::vector<BeatSpan>{{32, 64}, {96, 128}, {192, 256}}));
    EXPECT_EQ(sections[1].repeats, 2);
    EXPECT_EQ(sections[1].occurrences, (std::vector<BeatSpan>{{64, 96}, {128, 160}}));
}

TEST(RepeatFinder, HearsARepeatASemitoneUp) {
    // The spans are I 0, A 32, X 64, A 96, Y 128, and A 160–192 a semitone up.
    const auto beats = Pattern("IAXAYA", {0, 0, 0, 0, 0, 1});
    const auto sections = RepeatFinder().Sections(beats, Bars(beats.size()));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].repeats, 3);
    EXPECT_EQ(sections[0].occurrences.back(), (BeatSpan{160, 192}));
}

TEST(RepeatFinder, NothingRepeatsInUniqueOrUniformMusic) {
    const auto unique = Pattern("ABCDEF");
    EXPECT_TRUE(RepeatFinder().Sections(unique, Bars(unique.size())).empty());
    // A steady tone: every beat the same.
    std::vector<Chroma> steady(192, Chroma{});
    // Pitch class 9 alone on every beat, so every beat is alike.
    for (auto& b : steady) b[9] = 1.0f;
    EXPECT_TRUE(RepeatFinder().Sections(steady, Bars(steady.size())).empty());
    // Silence: all zero.
    const std::vector<Chroma> silent(192, Chroma{});
    EXPECT_TRUE(RepeatFinder().Sections(silent, Bars(silent.size())).empty());
}

TEST(ChorusChoice, MostRepeatsFirstThenEnergy) {
    // Beats 0–99 at −20 dB, 100–199 at −10 dB.
    std::vector<float> loud(200, -20.0f);
    std::fill(loud.begin() + 100, loud.end(), -10.0f);
    const RepeatedSection quietThrice{{{0, 32}, {40, 72}}, 3, 0};  // counted 3 (one doubled)
    const RepeatedSection loudTwice{{{100, 132}, {140, 172}}, 2, 0};
    const RepeatedSection quietTwice{{{0, 32}, {40, 72}}, 2, 0};
    const RepeatedSection tooShort{{{100, 108}, {110, 118}, {120, 128}, {130, 138}}, 4, 0};
    // Three repeats beat two, even though the three are quieter.
    EXPECT_EQ(ChorusChoice::ChooseSection({loudTwice, quietThrice}, loud, 32), 1);
    // With equal repeats, the louder section wins.
    EXPECT_EQ(ChorusChoice::ChooseSection({quietTwice, loudTwice}, loud, 32), 1);
    // The 8-beat occurrences are shorter than the 32 beats asked for, so four repeats do not
    // count.
    EXPECT_EQ(ChorusChoice::ChooseSection({tooShort, quietTwice}, loud, 32), 1);
    // No section qualifying, or none given at all, gives −1.
    EXPECT_EQ(ChorusChoice::ChooseSection({tooShort}, loud, 32), -1);
    EXPECT_EQ(ChorusChoice::ChooseSection({}, loud, 32), -1);
}

TEST(ChorusChoice, OffersTheFirstWholeOccurrenceThatIsNotFading) {
    std::vector<float> loud(300, -10.0f);
    std::fill(loud.begin() + 40, loud.begin() + 72, -20.0f);  // the second is held back
    // The first occurrence has only 16 beats.
    const RepeatedSection s{{{0, 16}, {40, 72}, {100, 132}, {200, 232}}, 4, 0};
    // The first is too short, the second too quiet: the third.
    EXPECT_EQ(ChorusChoice::ChooseOccurrence(s, loud), (BeatSpan{100, 132}));
}

TEST(ChorusChoice, LoudestStretch) {
    const std::vector<float> loud{-30, -30, -10, -12, -11, -30, -10, -40};
    // Windows of 3 starting at 2 sum to −33, the highest; the windows starting at 3 and 4 sum to
    // −53 and −51.
    EXPECT_EQ(ChorusChoice::LoudestStretch(loud, 3), 2u);
    EXPECT_EQ(ChorusChoice::LoudestStretch(loud, 1), 2u);  // the earliest of equals
    // A window as long as the whole vector, or longer, starts at 0.
    EXPECT_EQ(ChorusChoice::LoudestStretch(loud, 8), 0u);
    EXPECT_EQ(ChorusChoice::LoudestStretch(loud, 20), 0u);
}

}  // namespace
}  // namespace kestrune
