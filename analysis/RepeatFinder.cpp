#include "analysis/RepeatFinder.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Correlation of beat a with beat b read `shift` semitones lower (shift 0 … 11).
inline float Correlation(const Chroma& a, const Chroma& b, int shift) {
    float s = 0;
    for (int p = 0; p < 12; ++p) s += a[p] * b[(p + shift) % 12];
    return s;
}

// What each beat typically has in common with the rest: the median correlation over (a sample
// of) the beats at least a bar away.
std::vector<float> TypicalLikeness(const std::vector<Chroma>& beats, std::size_t apart) {
    const std::size_t n = beats.size();
    std::vector<float> typical(n, 0.0f);
    const std::size_t step = std::max<std::size_t>(1, n / 256);
    std::vector<float> row;
    row.reserve(n / step + 1);
    for (std::size_t i = 0; i < n; ++i) {
        row.clear();
        for (std::size_t j = i % step; j < n; j += step)
            if ((i > j ? i - j : j - i) >= apart) row.push_back(Correlation(beats[i], beats[j], 0));
        if (row.empty()) continue;
        auto mid = row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2);
        std::nth_element(row.begin(), mid, row.end());
        typical[i] = *mid;
    }
    return typical;
}

class Likeness {
  public:
    Likeness(const std::vector<Chroma>& beats, std::size_t beatsPerBar)
        : beats_(beats), typical_(TypicalLikeness(beats, beatsPerBar)) {}

    float operator()(std::size_t i, std::size_t j, int shift) const {
        const float t = 0.5f * (typical_[i] + typical_[j]);
        const float c = Correlation(beats_[i], beats_[j], shift);
        return (c - t) / std::max(1.0f - t, 0.25f);
    }
    // Mean over beats [a, a + length) against [b, b + length).
    float Window(std::size_t a, std::size_t b, std::size_t length, int shift) const {
        float s = 0;
        for (std::size_t k = 0; k < length; ++k) s += (*this)(a + k, b + k, shift);
        return s / static_cast<float>(length);
    }

  private:
    const std::vector<Chroma>& beats_;
    std::vector<float> typical_;
};

}  // namespace

std::vector<RepeatedSection> RepeatFinder::Sections(const std::vector<Chroma>& beats,
                                                    const std::vector<bool>& barLine,
                                                    std::stop_token stop) const {
    std::vector<RepeatedSection> sections;
    const std::size_t n = std::min(beats.size(), barLine.size());
    const std::size_t bar = std::max<std::size_t>(1, settings_.beatsPerBar);
    const std::size_t window = settings_.windowBars * bar;
    std::vector<std::size_t> starts;  // bar lines with a whole window after them
    for (std::size_t k = 0; k + window <= n && starts.size() < settings_.maxBars; ++k)
        if (barLine[k]) starts.push_back(k);
    if (starts.size() < 2) return sections;
    const Likeness like(beats, bar);

    // Window matches, best over the shifts (the later window read lower by the shift).
    const std::size_t w = starts.size();
    std::vector<float> match(w * w, 0.0f);
    std::vector<int> shifted(w * w, 0);  // semitones the second window lies above the first
    for (std::size_t p = 0; p < w; ++p) {
        if (stop.stop_requested()) return {};
        for (std::size_t q = p + 1; q < w; ++q) {
            if (starts[q] < starts[p] + window) continue;
            float best = 0;
            int bestShift = 0;
            for (int shift = -settings_.maxShift; shift <= settings_.maxShift; ++shift) {
                const float m = like.Window(starts[p], starts[q], window, (shift + 12) % 12);
                const float threshold =
                    shift == 0 ? settings_.threshold : settings_.shiftedThreshold;
                const float above = m - (threshold - settings_.threshold);
                if (m >= threshold && above > best) {
                    best = above;
                    bestShift = shift;
                }
            }
            match[p * w + q] = match[q * w + p] = best;
            shifted[p * w + q] = bestShift;
            shifted[q * w + p] = -bestShift;
        }
    }

    // Each window's occurrences: the best matches first, none overlapping.
    std::vector<std::vector<std::size_t>> found(w);
    std::vector<float> total(w, 0.0f);
    std::vector<std::size_t> order;
    for (std::size_t p = 0; p < w; ++p) {
        order.clear();
        for (std::size_t q = 0; q < w; ++q)
            if (match[p * w + q] > 0) order.push_back(q);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return match[p * w + a] > match[p * w + b];
        });
        found[p].push_back(p);
        for (std::size_t q : order) {
            bool clear = true;
            for (std::size_t r : found[p])
                clear =
                    clear && (starts[q] >= starts[r] + window || starts[r] >= starts[q] + window);
            if (!clear) continue;
            found[p].push_back(q);
            total[p] += match[p * w + q];
        }
    }

    // The windows that stand for the sections, the best first: a window is taken when it lies
    // clear of the sections already taken, with those of its occurrences that do too.
    order.clear();
    for (std::size_t p = 0; p < w; ++p)
        if (found[p].size() >= 2) order.push_back(p);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return total[a] > total[b]; });
    std::vector<bool> taken(n, false);
    auto clear = [&](std::size_t q) {
        for (std::size_t k = starts[q]; k < starts[q] + window; ++k)
            if (taken[k]) return false;
        return true;
    };
    for (std::size_t p : order) {
        if (stop.stop_requested()) return {};
        if (!clear(p)) continue;
        std::vector<std::size_t> members;
        float sum = 0;
        for (std::size_t q : found[p])
            if (clear(q)) {
                members.push_back(q);
                if (q != p) sum += match[p * w + q];
            }
        if (members.size() < 2) continue;
        std::sort(members.begin(), members.end());
        RepeatedSection section;
        section.match = sum;
        // Occurrences that touch are one (a section twice as long as the window, or played twice
        // in a row); the section is heard its occurrences' beats over the typical one's times.
        std::vector<int> shift;  // of each occurrence's end, above the window p
        for (std::size_t q : members) {
            const int above = q == p ? 0 : shifted[p * w + q];
            if (!section.occurrences.empty() && section.occurrences.back().end == starts[q]) {
                section.occurrences.back().end = starts[q] + window;
                shift.back() = above;
            } else {
                section.occurrences.push_back({starts[q], starts[q] + window});
                shift.push_back(above);
            }
        }
        std::vector<std::size_t> lengths;
        for (const BeatSpan& o : section.occurrences) lengths.push_back(o.Length());
        std::sort(lengths.begin(), lengths.end());
        const std::size_t typical = lengths[(lengths.size() - 1) / 2];
        section.repeats = static_cast<int>(std::lround(
            static_cast<double>(members.size() * window) / static_cast<double>(typical)));
        if (section.repeats < 2) continue;
        // Growing on, two bars at a time (a single bar is too short to tell), while the next two
        // bars still match the first occurrence's.
        const std::size_t step = 2 * bar;
        for (;;) {
            bool grows = true;
            for (std::size_t i = 0; i < section.occurrences.size() && grows; ++i) {
                const BeatSpan& o = section.occurrences[i];
                const std::size_t next =
                    i + 1 < section.occurrences.size() ? section.occurrences[i + 1].first : n;
                grows = o.end + step <= next;
                for (std::size_t k = o.end; k < o.end + step && grows; ++k) grows = !taken[k];
            }
            if (!grows) break;
            const BeatSpan& first = section.occurrences.front();
            bool matches = true;
            for (std::size_t i = 1; i < section.occurrences.size() && matches; ++i) {
                const int between = ((shift[i] - shift[0]) % 12 + 12) % 12;
                matches = like.Window(first.end, section.occurrences[i].end, step, between) >=
                          settings_.threshold;
            }
            if (!matches) break;
            for (BeatSpan& o : section.occurrences) o.end += step;
        }
        for (const BeatSpan& o : section.occurrences)
            std::fill(taken.begin() + static_cast<std::ptrdiff_t>(o.first),
                      taken.begin() + static_cast<std::ptrdiff_t>(o.end), true);
        sections.push_back(std::move(section));
    }
    // A section heard less often whose every occurrence follows straight on from an occurrence
    // of a short one is that one's continuation (the second half of a chorus that the window,
    // on a grid of twice the song's beats, cut in two): those occurrences go on through it.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < sections.size() && !merged; ++a)
            for (std::size_t b = 0; b < sections.size() && !merged; ++b) {
                if (a == b || sections[b].repeats >= sections[a].repeats) continue;
                auto& head = sections[a].occurrences;
                bool follows = std::all_of(head.begin(), head.end(), [&](const BeatSpan& h) {
                    return h.Length() < settings_.continuedBelow;
                });
                for (const BeatSpan& o : sections[b].occurrences)
                    follows =
                        follows && std::any_of(head.begin(), head.end(),
                                               [&](const BeatSpan& h) { return h.end == o.first; });
                if (!follows) continue;
                for (const BeatSpan& o : sections[b].occurrences)
                    for (BeatSpan& h : head)
                        if (h.end == o.first) h.end = o.end;
                sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
    }
    std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
        return a.occurrences.front().first < b.occurrences.front().first;
    });
    return sections;
}

}  // namespace kestrune
