#pragma once

// Synthetic songs with a known structure, for the chorus finder's tests and benchmark. Each song
// is drawn from its seed alone (the same seed, the same samples): a tempo, a key, a form
// (intro, verses, pre-choruses, choruses, bridge, outro), and per section kind its own chord
// progression, melody, bass line, drum pattern and level. Every occurrence of a section is played
// anew, as a band would: its own drum fill into the next section, notes off the grid by up to
// 20 ms, its own levels, now and then a changed note and another chord voicing; each verse has a
// melody of its own over the verses' music. Some songs have a louder chorus, some do not (those
// hear it more often); some play their last chorus a semitone up.
//
// Besides songs: the things that are not songs (noise, a tone, silence, speech-like babble).

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

struct SongSpan {
    double start = 0;  // seconds
    double end = 0;
};

struct Song {
    static constexpr std::uint32_t Rate = 44100;
    std::vector<std::int16_t> samples;  // stereo, interleaved
    double bpm = 0;
    int key = 0;       // pitch class of the tonic
    std::string form;  // e.g. "I V C V C B C C O"
    bool chorusLouder = false;
    bool keyChange = false;
    std::vector<SongSpan> choruses;  // every occurrence of the chorus, in time order
    double Seconds() const { return samples.size() / 2.0 / Rate; }
};

// A full-length song (about 2½ to 4 minutes); `shortForm` keeps it near a minute (fast tempo,
// short intro and outro, no bridge) for the quick tests.
Song MakeSong(std::uint32_t seed, bool shortForm = false);

// Stereo material that is not a song, `seconds` long.
std::vector<std::int16_t> MakeWhiteNoise(double seconds, std::uint32_t seed);
std::vector<std::int16_t> MakeSteadyTone(double seconds, double hz);
std::vector<std::int16_t> MakeSilence(double seconds);
// Babble: voiced syllables at wandering pitches with formant-like colour, pauses, breath noise.
std::vector<std::int16_t> MakeSpeechLike(double seconds, std::uint32_t seed);

// Whether a suggestion [start, end) seconds finds one of the song's choruses: its start within
// 1.5 s of the chorus's start, its end from 60 % of the chorus (at most `maxSeconds`) after that
// start to 1.5 s past the chorus's end.
bool FindsChorus(const Song& song, double start, double end, double maxSeconds);

}  // namespace kestrune::test
