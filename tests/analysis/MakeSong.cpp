// Writes one of the chorus finder's synthetic songs, or something that is not a song, as a
// 16-bit 44100 Hz stereo WAV file, and prints what it holds.
//   kestrune-songmaker song SEED OUT.wav [--short]   prints "form …", "bpm …" and one
//                                                    "chorus START END" line (seconds) each
//   kestrune-songmaker noise|tone|silence|speech SECONDS OUT.wav

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/analysis/SongMaker.h"
#include "tests/support/WavFixture.h"

using namespace kestrune::test;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: kestrune-songmaker song SEED OUT.wav [--short]\n"
                     "       kestrune-songmaker noise|tone|silence|speech SECONDS OUT.wav\n");
        return 2;
    }
    const std::string what = argv[1];
    const std::string out = argv[3];
    if (what == "song") {
        const bool shortForm = argc > 4 && std::string(argv[4]) == "--short";
        const Song song =
            MakeSong(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)), shortForm);
        WriteWav(out, 2, song.samples);
        std::printf("form %s\nbpm %.2f\n", song.form.c_str(), song.bpm);
        for (const SongSpan& c : song.choruses) std::printf("chorus %.3f %.3f\n", c.start, c.end);
        return 0;
    }
    const double seconds = std::strtod(argv[2], nullptr);
    if (what == "noise")
        WriteWav(out, 2, MakeWhiteNoise(seconds, 1));
    else if (what == "tone")
        WriteWav(out, 2, MakeSteadyTone(seconds, 440));
    else if (what == "silence")
        WriteWav(out, 2, MakeSilence(seconds));
    else if (what == "speech")
        WriteWav(out, 2, MakeSpeechLike(seconds, 1));
    else
        return 2;
    return 0;
}
