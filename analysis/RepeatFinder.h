#pragma once

// Finds the sections of a song that repeat with the same harmony and melody, from its beat
// chroma (see BeatChroma), also when a later occurrence is played up to two semitones higher.
//
// 1. Stripes. Beat i and beat j are alike when their chroma correlate (the later one's pitch
//    classes rotated down by the shift being tried), above what each of them typically has in
//    common with the rest of the song — so a song that is alike everywhere (one steady tone, a
//    drone) repeats nowhere. Along each lag, runs of at least `minBeats` beats whose likeness,
//    averaged over two bars, stays above the threshold (and above that of the neighbouring lags)
//    are stripes: the music at [first, end) comes again at [first + lag, end + lag).
// 2. Segments. The stripes' ends, moved to the nearest bar line, cut the song into segments.
// 3. Sections. Segments that a stripe maps onto each other belong together; sections whose
//    occurrences always follow each other directly are one section; touching occurrences of a
//    section are one occurrence.
//
// Pure computation; not thread-safe only in that each call owns its buffers.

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

struct RepeatStripe {
    std::size_t first = 0;  // beats [first, end) …
    std::size_t end = 0;
    std::size_t lag = 0;  // … return at [first + lag, end + lag)
    int shift = 0;        // semitones higher there
    float score = 0;      // mean likeness above the typical, 0 … 2
};

struct RepeatedSection {
    std::vector<BeatSpan> occurrences;  // in time order, starting and ending on bar lines
    // How many times the section is heard: its occurrences' beats over the typical (median)
    // occurrence's, rounded, so that two occurrences played back to back count twice.
    int repeats = 0;
};

class RepeatFinder {
  public:
    struct Settings {
        std::size_t minBeats = 16;  // the shortest repeat: four bars of four
        std::size_t maxLag = 1600;  // beats; repeats further apart are not looked for
        float threshold = 0.30f;    // mean likeness above the typical, unshifted
        float shiftedThreshold = 0.40f;
        int maxShift = 2;  // semitones
    };

    RepeatFinder() = default;
    explicit RepeatFinder(Settings settings) : settings_(settings) {}

    // Step 1. `stop`, when requested, ends the search early (with what it found so far).
    std::vector<RepeatStripe> Stripes(const std::vector<Chroma>& beats,
                                      std::stop_token stop = {}) const;
    // Steps 2 and 3: the sections heard at least twice. `barLine[k]` tells whether beat k starts
    // a bar (same length as `beats`).
    std::vector<RepeatedSection> Sections(const std::vector<Chroma>& beats,
                                          const std::vector<bool>& barLine,
                                          std::stop_token stop = {}) const;
    // Steps 2 and 3 from given stripes over `beatCount` beats.
    std::vector<RepeatedSection> SectionsFromStripes(const std::vector<RepeatStripe>& stripes,
                                                     const std::vector<bool>& barLine) const;

  private:
    Settings settings_;
};

}  // namespace kestrune
