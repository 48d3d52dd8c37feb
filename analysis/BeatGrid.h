#pragma once

// The beat and bar grid of a song, found from its onset envelope: the tempo by autocorrelation
// (weighted towards 130 BPM, so that a song gets its counted tempo rather than half or twice
// it), the beats by dynamic programming over the envelope (each beat near a strong onset, one
// period after the one before), and the bar lines by the beat on which the harmony changes most.
// Four beats to the bar. Pure functions of the features.

#include <cstddef>
#include <vector>

#include "analysis/AudioFeatures.h"

namespace kestrune {

struct BeatGrid {
    static constexpr int BeatsPerBar = 4;

    double bpm = 0;
    // Beat k spans [edges[k], edges[k + 1]) seconds: edges has one more entry than there are
    // beats. The beats cover the features' duration from its start (the grid is carried on
    // before the first onset and after the last).
    std::vector<double> edges;
    int downbeat = 0;  // the first beat that starts a bar: 0 … BeatsPerBar − 1

    std::size_t Beats() const { return edges.empty() ? 0 : edges.size() - 1; }
    bool IsBarLine(std::size_t beat) const {
        return beat >= static_cast<std::size_t>(downbeat) &&
               (beat - static_cast<std::size_t>(downbeat)) % BeatsPerBar == 0;
    }
};

// The onset envelope less its local mean, clipped at zero and scaled to unit deviation (all
// zero when the envelope is flat).
std::vector<float> NormalisedOnsets(const std::vector<float>& onset, double onsetRate);

// The tempo, in beats per minute, from 60 to 220; 120 when the envelope shows no pulse.
double EstimateTempo(const std::vector<float>& normalisedOnset, double onsetRate);

// Beat times in seconds (increasing, first at or after 0, last before `duration`) at about
// `bpm`, each placed on the envelope by dynamic programming.
std::vector<double> TrackBeats(const std::vector<float>& normalisedOnset, double onsetRate,
                               double onsetOffset, double bpm, double duration);

// Per beat [edges[k], edges[k + 1]): the mean chroma of the harmonic frames centred in it
// (the nearest frame when none is), less its mean over the twelve classes and scaled to unit
// length, so that the dot product of two is their correlation. Beats quieter than `floorDb`
// are all zero.
std::vector<Chroma> BeatChroma(const AudioFeatures& features, const std::vector<double>& edges,
                               float floorDb);
// Per beat, the energy of its harmonic frames, dB.
std::vector<float> BeatLoudness(const AudioFeatures& features, const std::vector<double>& edges);

// The first bar line (0 … 3): the beat position on which the beat chroma changes most, helped
// by the onsets at the beats.
int FindDownbeat(const std::vector<Chroma>& beatChroma, const std::vector<float>& beatOnset);

// The whole grid from the features.
BeatGrid FindBeatGrid(const AudioFeatures& features);

}  // namespace kestrune
