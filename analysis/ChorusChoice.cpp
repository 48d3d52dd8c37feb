/*
 * Scores repeated sections by repeat count and their occurrences by beat loudness averaged as
 * power. Energy is the shared measure. ChooseSection uses it to break ties between sections with
 * equal repeats, and ChooseOccurrence compares each occurrence's energy with the whole section's.
 * LoudestStretch works on any dB sequence and serves when no section qualifies.
 */
#include "analysis/ChorusChoice.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {
// A section at least 6 dB above the quietest qualifying one gets the full tie-break of 0.9; one 3
// dB above gets 0.45.
constexpr double kTieBreakDb = 6.0;  // louder by this much: the whole tie-break
constexpr double kWhole = 0.75;      // of the typical occurrence's length
constexpr double kHeldBackDb = 4.0;  // below the section's energy: fading or held back

std::size_t TypicalLength(const RepeatedSection& section) {
    std::vector<std::size_t> lengths;
    for (const BeatSpan& o : section.occurrences) lengths.push_back(o.Length());
    std::sort(lengths.begin(), lengths.end());
    // This is the median; with an even count it takes the lower middle. Lengths 8, 16, 24 and 32
    // give 16.
    return lengths.empty() ? 0 : lengths[(lengths.size() - 1) / 2];
}
}  // namespace

double ChorusChoice::Energy(const std::vector<BeatSpan>& spans,
                            const std::vector<float>& beatLoudness) {
    double power = 0;
    std::size_t beats = 0;
    for (const BeatSpan& s : spans)
        for (std::size_t k = s.first; k < std::min(s.end, beatLoudness.size()); ++k) {
            power += std::pow(10.0, beatLoudness[k] / 10.0);
            ++beats;
        }
    return beats == 0 ? -100.0 : 10.0 * std::log10(power / beats + 1e-10);
}

int ChorusChoice::ChooseSection(const std::vector<RepeatedSection>& sections,
                                const std::vector<float>& beatLoudness, std::size_t minBeats) {
    std::vector<double> energy(sections.size(), 0.0);
    // Only qualifying sections set the reference. When none qualifies, the loop below skips them
    // all and the result is −1.
    double quietest = 1e9;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        energy[i] = Energy(sections[i].occurrences, beatLoudness);
        if (TypicalLength(sections[i]) >= minBeats && sections[i].repeats >= 2)
            quietest = std::min(quietest, energy[i]);
    }
    int best = -1;
    double bestScore = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (TypicalLength(sections[i]) < minBeats || sections[i].repeats < 2) continue;
        // The count decides; energy only between equal counts (its share stays below one).
        const double louder = std::clamp((energy[i] - quietest) / kTieBreakDb, 0.0, 1.0);
        // Three repeats (3.0 or more) always beat two (at most 2.9). With equal counts, the louder
        // wins, and a full tie keeps the earlier index.
        const double score = sections[i].repeats + 0.9 * louder;
        if (best < 0 || score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

BeatSpan ChorusChoice::ChooseOccurrence(const RepeatedSection& section,
                                        const std::vector<float>& beatLoudness) {
    const std::size_t typical = TypicalLength(section);
    const double energy = Energy(section.occurrences, beatLoudness);
    const BeatSpan* loudest = nullptr;
    double loudestEnergy = 0;
    for (const BeatSpan& o : section.occurrences) {
        const double e = Energy({o}, beatLoudness);
        // The first occurrence in stored order wins when it is whole and close enough in energy.
        // With a typical length of 32, it needs 24 beats or more.
        if (o.Length() >= kWhole * typical && e >= energy - kHeldBackDb) return o;
        if (loudest == nullptr || e > loudestEnergy) {
            loudest = &o;
            loudestEnergy = e;
        }
    }
    // An empty section gives a default BeatSpan.
    return loudest != nullptr ? *loudest : BeatSpan{};
}

std::size_t ChorusChoice::LoudestStretch(const std::vector<float>& loudness, std::size_t window) {
    if (window == 0 || window >= loudness.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < window; ++i) sum += std::pow(10.0, loudness[i] / 10.0);
    double best = sum;
    std::size_t at = 0;
    for (std::size_t i = window; i < loudness.size(); ++i) {
        // The window slides by adding the entering value's power and removing the leaving one's,
        // so each step costs constant time.
        sum += std::pow(10.0, loudness[i] / 10.0) - std::pow(10.0, loudness[i - window] / 10.0);
        // A margin, so that the rounding of the running sum never moves a tie.
        if (sum > best * (1 + 1e-9) + 1e-12) {
            best = sum;
            at = i - window + 1;
        }
    }
    return at;
}

}  // namespace kestrune
