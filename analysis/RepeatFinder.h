#pragma once

// Finds the sections of a song that repeat with the same harmony and melody, from its beat
// chroma (see BeatChroma) and bar lines, also when a later occurrence is played up to two
// semitones higher or lower (a key change).
//
// 1. Likeness. Beat i and beat j are alike as far as their chroma correlate beyond what each
//    typically has in common with the rest of the song, scaled so that a perfect match is 1:
//    a song that is alike everywhere (one steady tone, a drone) repeats nowhere.
// 2. Windows. For every bar line, the window of WindowBars bars from it is compared with the
//    window at every later bar line that does not overlap it, under each shift; the mean
//    likeness over the window's beats is their match.
// 3. Occurrences. Each window gathers the windows that match it above the threshold, best
//    first, none overlapping another. The windows whose matches add up to most are taken first,
//    each with its occurrences, as long as they lie clear of the sections already taken; so a
//    section is taken from its first bar, not from the middle, and music that repeats as a block
//    (a verse always followed by the chorus) still splits where the stronger section ends.
// 4. Length. Occurrences that touch are one. A section's occurrences grow two bars at a time
//    while the bars after them all still match the first's, up to where they would run into
//    each other. A section heard less often that always follows straight on from a short one
//    (shorter than `continuedBelow`) is that one's continuation.
//
// Pure computation over its arguments.

#include <cstddef>
#include <stop_token>
#include <vector>

#include "analysis/AudioFeatures.h"

namespace kestrune {

// Beats [first, end).
struct BeatSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t Length() const { return end - first; }
    bool operator==(const BeatSpan&) const = default;
};

struct RepeatedSection {
    std::vector<BeatSpan> occurrences;  // in time order, starting and ending on bar lines
    // How many times the section is heard: its occurrences' beats over the typical (median)
    // occurrence's, rounded, so that one played twice in a row counts twice.
    int repeats = 0;
    float match = 0;  // the occurrences' summed match with the first one found
};

class RepeatFinder {
  public:
    struct Settings {
        std::size_t windowBars = 8;  // the length compared; sections grow from it
        std::size_t beatsPerBar = 4;
        float threshold = 0.7f;  // mean likeness of two windows that repeat
        float shiftedThreshold = 0.75f;
        int maxShift = 2;           // semitones, either way
        std::size_t maxBars = 720;  // bar lines looked at, from the start
        // Sections whose occurrences are shorter than this many beats take on a section that
        // always follows them (0: never).
        std::size_t continuedBelow = 0;
    };

    RepeatFinder() = default;
    explicit RepeatFinder(Settings settings) : settings_(settings) {}

    // The sections heard at least twice, in the order of their first occurrence. `barLine[k]`
    // tells whether beat k starts a bar (same length as `beats`). `stop`, when requested, ends
    // the search early with nothing.
    std::vector<RepeatedSection> Sections(const std::vector<Chroma>& beats,
                                          const std::vector<bool>& barLine,
                                          std::stop_token stop = {}) const;

  private:
    Settings settings_;
};

}  // namespace kestrune
