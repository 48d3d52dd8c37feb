// The chorus finder's timings and hit rate.
//   bench_chorus analyse PATH        the finder on a document holding the working file PATH;
//                                    prints the seconds it took
//   bench_chorus explain SEED        what the finder sees in synthetic song SEED (SHORT set: its
//                                    short form): tempo, bar lines, repeated sections
//   bench_chorus corpus COUNT [MAX]  the synthetic songs 1 … COUNT, each through a document;
//                                    prints one line per song, then "hit-rate R" (0 … 1)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/BeatGrid.h"
#include "analysis/ChorusChoice.h"
#include "analysis/ChorusFinder.h"
#include "analysis/Decimator.h"
#include "analysis/FeatureAnalyzer.h"
#include "analysis/RepeatFinder.h"
#include "document/Twavefile.h"
#include "tests/analysis/SongMaker.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

using namespace kestrune;

namespace {

// Sends the document's error and warning reports to stderr so that the bench runs without a
// window; ShowWarning prints only its first text and drops the second.
struct NoWindow : IDocumentUI {
    void ShowError(const std::string& m) override {
        std::fprintf(stderr, "error: %s\n", m.c_str());
    }
    void ShowWarning(const std::string& t, const std::string&) override {
        std::fprintf(stderr, "warning: %s\n", t.c_str());
    }
    void CancelCapture() override {}
};

// Builds a fresh queue, window and document for each call and adopts the file at `path` directly;
// the timing covers only the finder's construction and Find, and `seconds` is written only when it
// is non-null.
ChorusSuggestion Find(const std::string& path, double maxSeconds, double* seconds) {
    UiQueue ui;
    NoWindow window;
    Twavefile doc(ui, window);
    TwavefileTestAccess::Adopt(doc, path);
    const auto start = std::chrono::steady_clock::now();
    ChorusFinder finder(doc, maxSeconds);
    const ChorusSuggestion s = *finder.Find();
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
}

}  // namespace

// Picks the mode by its name and argument count; any other combination prints the usage and
// returns 2.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "analyse" && argc == 3) {
        double seconds = 0;
        // Prints the timing alone on stdout and the suggestion on stderr, so a script can read the
        // seconds by themselves.
        const ChorusSuggestion s = Find(argv[2], ChorusFinder::RingtoneSeconds, &seconds);
        std::printf("%.4f\n", seconds);
        std::fprintf(stderr, "%u %u %s\n", s.start, s.end, s.text.c_str());
        return 0;
    }
    if (what == "corpus" && argc >= 3) {
        const int count = std::atoi(argv[2]);
        // MAX defaults to 40 seconds and is passed both to the finder and to the hit check.
        const double maxSeconds = argc > 3 ? std::strtod(argv[3], nullptr) : 40.0;
        test::TestDir dir;
        int found = 0;
        for (int seed = 1; seed <= count; ++seed) {
            const test::Song song = test::MakeSong(static_cast<std::uint32_t>(seed));
            // Each song is written as a stereo WAV into the temporary directory and then analysed
            // through a document, as analyse does.
            const std::string path = dir.file("song" + std::to_string(seed) + ".wav");
            test::WriteWav(path, 2, song.samples);
            const ChorusSuggestion s = Find(path, maxSeconds, nullptr);
            // Turns frame counts into seconds at 44100 Hz: a start of 1323000 frames gives 30.00
            // s.
            const double a = s.start / 44100.0, b = s.end / 44100.0;
            const bool hit = test::FindsChorus(song, a, b, maxSeconds);
            found += hit ? 1 : 0;
            // Prints one line per song: its seed, found or MISS, the song's tempo and form,
            // whether its chorus is louder and whether it has a key change, the span found, the
            // suggestion's text and then each real chorus span.
            std::printf("%3d %-5s %6.1f bpm  %-22s %s%s  got %7.2f %7.2f  %s  choruses", seed,
                        hit ? "found" : "MISS", song.bpm, song.form.c_str(),
                        song.chorusLouder ? "louder" : "level ", song.keyChange ? " +1" : "   ", a,
                        b, s.text.c_str());
            for (const auto& c : song.choruses) std::printf(" %.2f-%.2f", c.start, c.end);
            std::printf("\n");
        }
        // The fraction of songs hit: 37 hits out of 40 songs prints 0.925.
        std::printf("hit-rate %.3f\n", static_cast<double>(found) / count);
        return 0;
    }
    if (what == "explain" && argc == 3) {
        // What the finder sees in one synthetic song.
        const test::Song song = test::MakeSong(static_cast<std::uint32_t>(std::atoi(argv[2])),
                                               std::getenv("SHORT") != nullptr);
        Decimator decimator(44100, 2);
        FeatureAnalyzer analyzer(decimator.OutputRate());
        std::vector<float> mono(Decimator::MaxChunk);
        // The samples are interleaved stereo, so the frame count is half the sample count, and
        // frame `at` begins at sample 2 * at. For 40000 frames the chunks are 16384, 16384 and
        // 7232 frames long.
        const std::uint32_t frames = static_cast<std::uint32_t>(song.samples.size() / 2);
        for (std::uint32_t at = 0; at < frames; at += 16384) {
            const std::uint32_t n = std::min<std::uint32_t>(16384, frames - at);
            analyzer.Push(mono.data(),
                          decimator.Push(song.samples.data() + 2 * at, n, mono.data()));
        }
        // Finish flushes what the decimator still holds before the analyser finishes.
        analyzer.Push(mono.data(), decimator.Finish(mono.data()));
        const AudioFeatures f = analyzer.Finish();
        const BeatGrid grid = FindBeatGrid(f);
        std::printf("form %s, bpm %.2f (found %.2f), downbeat %d, beats %zu, first beats",
                    song.form.c_str(), song.bpm, grid.bpm, grid.downbeat, grid.Beats());
        for (std::size_t k = 0; k < 6 && k < grid.Beats(); ++k) std::printf(" %.3f", grid.edges[k]);
        std::printf("\nchoruses");
        for (const auto& c : song.choruses) std::printf(" %.2f-%.2f", c.start, c.end);
        std::printf("\n");
        // The chroma floor is 50 dB below the loudest value but never below -70: a peak of -10
        // gives -60, and a peak of -30 gives -70.
        const float peak = *std::max_element(f.loudness.begin(), f.loudness.end());
        const auto chroma = BeatChroma(f, grid.edges, std::max(-70.0f, peak - 50));
        const auto loud = BeatLoudness(f, grid.edges);
        std::vector<bool> bars(grid.Beats());
        for (std::size_t k = 0; k < bars.size(); ++k) bars[k] = grid.IsBarLine(k);
        RepeatFinder::Settings settings;  // as ChorusFinder sets them
        // Sets continuedBelow to 12 seconds' worth of beats, truncated: 120 bpm gives 24 beats,
        // and 125.5 bpm gives 25.
        settings.continuedBelow = static_cast<std::size_t>(12.0 * grid.bpm / 60.0);
        const RepeatFinder finder(settings);
        const auto sections = finder.Sections(chroma, bars);
        for (const auto& sec : sections) {
            // For each section, prints its repeat count, its energy over the beat loudness, and
            // each occurrence converted from beat indices to seconds through the grid's edges.
            std::printf("section repeats %d energy %.1f:", sec.repeats,
                        ChorusChoice::Energy(sec.occurrences, loud));
            for (const auto& o : sec.occurrences)
                std::printf(" %.2f-%.2f", grid.edges[o.first], grid.edges[o.end]);
            std::printf("\n");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_chorus analyse PATH | corpus COUNT [MAX] | explain SEED\n");
    return 2;
}
