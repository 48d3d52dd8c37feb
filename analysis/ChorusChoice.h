#pragma once

// The rules that name the chorus among a song's repeated sections and pick the occurrence to
// offer. Pure functions over the sections and the per-beat loudness (dB).
//
// - The chorus is the section heard most often; among sections heard equally often, the more
//   energetic one (the louder, on a power average over its occurrences). Sections whose typical
//   occurrence is shorter than `minBeats` are passed over.
// - The occurrence offered is the first whole one (at least three quarters of the section's
//   typical length) that is not fading or held back (not more than 4 dB below the section's
//   energy); when none is, the loudest.

#include <cstddef>
#include <vector>

#include "analysis/RepeatFinder.h"

namespace kestrune {

class ChorusChoice {
  public:
    // Power average of the beats' loudness over [first, end) of each span, dB.
    static double Energy(const std::vector<BeatSpan>& spans,
                         const std::vector<float>& beatLoudness);
    // Index of the chorus among `sections`, or −1 when none qualifies.
    static int ChooseSection(const std::vector<RepeatedSection>& sections,
                             const std::vector<float>& beatLoudness, std::size_t minBeats);
    // The occurrence to offer, from a section with at least one.
    static BeatSpan ChooseOccurrence(const RepeatedSection& section,
                                     const std::vector<float>& beatLoudness);
    // The start (an index into `loudness`) of the `window` consecutive values with the most
    // energy (power sum; the earliest on a tie). 0 when window ≥ the count.
    static std::size_t LoudestStretch(const std::vector<float>& loudness, std::size_t window);
};

}  // namespace kestrune
