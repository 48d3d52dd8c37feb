#pragma once

// What the analysis hears in a song, frame by frame, at two time scales: the harmonic frames
// (chroma, timbre bands, loudness) every HarmonicHop samples of the reduced-rate signal, and the
// onset envelope every OnsetHop samples. Frame i of either kind is centred at Seconds(i).

#include <array>
#include <cstddef>
#include <vector>

namespace kestrune {

using Chroma = std::array<float, 12>;  // pitch classes C, C#, … B
constexpr int kTimbreBands = 5;        // below 150 Hz, −400, −1000, −2500, above 2500 Hz
using TimbreBands = std::array<float, kTimbreBands>;

struct AudioFeatures {
    double rate = 0;  // of the reduced-rate signal, Hz

    // Harmonic frames.
    double frameRate = 0;            // frames per second
    double frameOffset = 0;          // seconds to the centre of frame 0
    std::vector<Chroma> chroma;      // log-compressed pitch-class strengths (≥ 0)
    std::vector<TimbreBands> bands;  // band energies, dB
    std::vector<float> loudness;     // whole-frame energy, dB (−100 for silence)

    // The onset envelope: spectral flux of log magnitudes.
    double onsetRate = 0;
    double onsetOffset = 0;
    std::vector<float> onset;

    double FrameSeconds(std::size_t i) const { return frameOffset + i / frameRate; }
    double OnsetSeconds(std::size_t i) const { return onsetOffset + i / onsetRate; }
    // Seconds of audio the features describe.
    double duration = 0;
};

}  // namespace kestrune
