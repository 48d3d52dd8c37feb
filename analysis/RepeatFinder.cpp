#include "analysis/RepeatFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace kestrune {

namespace {

constexpr std::size_t kSmoothBeats = 8;    // two bars
constexpr std::size_t kLagNeighbours = 3;  // lags this close show the same repeat
constexpr double kCover = 0.75;            // share of a segment a stripe must map

// Correlation of beat a with beat b read `shift` semitones lower.
inline float Alike(const Chroma& a, const Chroma& b, int shift) {
    float s = 0;
    for (int p = 0; p < 12; ++p) s += a[p] * b[(p + shift) % 12];
    return s;
}

// What each beat typically has in common with the rest: the median likeness over (a sample
// of) the beats at least half a repeat away.
std::vector<float> TypicalLikeness(const std::vector<Chroma>& beats, std::size_t minBeats) {
    const std::size_t n = beats.size();
    std::vector<float> typical(n, 0.0f);
    const std::size_t step = std::max<std::size_t>(1, n / 256);
    std::vector<float> row;
    row.reserve(n / step + 1);
    for (std::size_t i = 0; i < n; ++i) {
        row.clear();
        for (std::size_t j = i % step; j < n; j += step)
            if ((i > j ? i - j : j - i) >= minBeats / 2)
                row.push_back(Alike(beats[i], beats[j], 0));
        if (row.empty()) continue;
        auto mid = row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2);
        std::nth_element(row.begin(), mid, row.end());
        typical[i] = *mid;
    }
    return typical;
}

// Raw and smoothed likeness along one lag.
void Diagonal(const std::vector<Chroma>& beats, const std::vector<float>& typical, std::size_t lag,
              int shift, std::vector<float>& raw, std::vector<float>& smooth) {
    const std::size_t n = beats.size();
    const std::size_t m = lag < n ? n - lag : 0;
    raw.resize(m);
    smooth.resize(m);
    for (std::size_t i = 0; i < m; ++i)
        raw[i] = Alike(beats[i], beats[i + lag], shift) - 0.5f * (typical[i] + typical[i + lag]);
    // Centred running mean over kSmoothBeats beats, shorter at the ends.
    float sum = 0;
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t from = i >= kSmoothBeats / 2 ? i - kSmoothBeats / 2 : 0;
        const std::size_t to = std::min(m, i + kSmoothBeats / 2);
        while (b < to) sum += raw[b++];
        while (a < from) sum -= raw[a++];
        smooth[i] = sum / static_cast<float>(std::max<std::size_t>(1, b - a));
    }
}

class Components {
  public:
    explicit Components(std::size_t n) : parent_(n) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    std::size_t Find(std::size_t x) {
        while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    void Join(std::size_t a, std::size_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

  private:
    std::vector<std::size_t> parent_;
};

std::size_t Overlap(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    const std::size_t lo = std::max(a0, b0), hi = std::min(a1, b1);
    return hi > lo ? hi - lo : 0;
}

// A stripe also shows, weaker, a beat or two to either side of its lag (a chord lasts several
// beats): of stripes whose lags lie that close and whose beats mostly overlap, the best stays.
std::vector<RepeatStripe> Strongest(std::vector<RepeatStripe> stripes) {
    std::sort(stripes.begin(), stripes.end(), [](const RepeatStripe& a, const RepeatStripe& b) {
        return a.score * (a.end - a.first) > b.score * (b.end - b.first);
    });
    std::vector<RepeatStripe> kept;
    for (const RepeatStripe& s : stripes) {
        bool shadowed = false;
        for (const RepeatStripe& k : kept) {
            const std::size_t gap = s.lag > k.lag ? s.lag - k.lag : k.lag - s.lag;
            if (gap <= kLagNeighbours &&
                Overlap(s.first, s.end, k.first, k.end) >= 0.5 * (s.end - s.first)) {
                shadowed = true;
                break;
            }
        }
        if (!shadowed) kept.push_back(s);
    }
    std::sort(kept.begin(), kept.end(), [](const RepeatStripe& a, const RepeatStripe& b) {
        return a.lag != b.lag ? a.lag < b.lag : a.first < b.first;
    });
    return kept;
}

}  // namespace

std::vector<RepeatStripe> RepeatFinder::Stripes(const std::vector<Chroma>& beats,
                                                std::stop_token stop) const {
    std::vector<RepeatStripe> stripes;
    const std::size_t n = beats.size();
    const std::size_t minBeats = std::max<std::size_t>(2, settings_.minBeats);
    if (n < 2 * minBeats) return stripes;
    const std::vector<float> typical = TypicalLikeness(beats, minBeats);
    const std::size_t lastLag = std::min(settings_.maxLag, n - minBeats);
    std::vector<float> d, e;
    for (int shift = 0; shift <= settings_.maxShift; ++shift) {
        const float threshold = shift == 0 ? settings_.threshold : settings_.shiftedThreshold;
        const int s = (12 - shift) % 12;  // the later beat read `shift` semitones lower
        for (std::size_t lag = minBeats; lag <= lastLag; ++lag) {
            if (stop.stop_requested()) return stripes;
            Diagonal(beats, typical, lag, s, d, e);
            const std::size_t m = e.size();
            auto keeps = [&](std::size_t i) { return e[i] >= threshold; };
            for (std::size_t i = 0; i < m;) {
                if (!keeps(i)) {
                    ++i;
                    continue;
                }
                std::size_t a = i, b = i;
                while (b < m && keeps(b)) ++b;
                i = b;
                // The running mean blurs the ends: they move to where the beats themselves
                // stop matching.
                while (a < b && d[a] < threshold) ++a;
                while (b > a && d[b - 1] < threshold) --b;
                if (a == b) continue;
                while (a > 0 && d[a - 1] >= threshold) --a;
                while (b < m && d[b] >= threshold) ++b;
                i = std::max(i, b);
                if (b - a < minBeats) continue;
                const float mean =
                    std::accumulate(d.begin() + static_cast<std::ptrdiff_t>(a),
                                    d.begin() + static_cast<std::ptrdiff_t>(b), 0.0f) /
                    static_cast<float>(b - a);
                stripes.push_back({a, b, lag, shift, mean});
            }
        }
    }
    return Strongest(std::move(stripes));
}

std::vector<RepeatedSection> RepeatFinder::Sections(const std::vector<Chroma>& beats,
                                                    const std::vector<bool>& barLine,
                                                    std::stop_token stop) const {
    return SectionsFromStripes(Stripes(beats, stop), barLine);
}

std::vector<RepeatedSection> RepeatFinder::SectionsFromStripes(
    const std::vector<RepeatStripe>& stripes, const std::vector<bool>& barLine) const {
    std::vector<RepeatedSection> sections;
    const std::size_t n = barLine.size();
    if (stripes.empty() || n == 0) return sections;
    // The bar line nearest each beat (the earlier one on a tie); 0 and n stay.
    std::vector<std::size_t> bars;
    for (std::size_t k = 0; k < n; ++k)
        if (barLine[k]) bars.push_back(k);
    auto snap = [&](std::size_t beat) -> std::size_t {
        if (beat == 0 || beat >= n || bars.empty()) return std::min(beat, n);
        auto it = std::lower_bound(bars.begin(), bars.end(), beat);
        std::size_t best = it == bars.end() ? bars.back() : *it;
        if (it != bars.begin() && beat - *(it - 1) <= (best > beat ? best - beat : beat - best))
            best = *(it - 1);
        return best;
    };
    struct Mapped {
        std::size_t a0, a1, b0;  // [a0, a1) returns from b0
    };
    std::vector<Mapped> maps;
    std::vector<std::size_t> cuts{0, n};
    for (const RepeatStripe& s : stripes) {
        const std::size_t a0 = snap(s.first), a1 = snap(s.end);
        const std::size_t b0 = snap(s.first + s.lag), b1 = snap(s.end + s.lag);
        if (a1 <= a0 || b1 <= b0 || b0 <= a0) continue;
        cuts.insert(cuts.end(), {a0, a1, b0, b1});
        maps.push_back({a0, a1, b0});
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t count = cuts.size() - 1;  // segment j = [cuts[j], cuts[j + 1])
    auto segmentAt = [&](std::size_t beat) {
        return static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), beat) -
                                        cuts.begin()) -
               1;
    };
    Components together(count);
    std::vector<bool> linked(count, false);
    const std::size_t shortest = std::max<std::size_t>(1, settings_.minBeats / 2);
    for (const Mapped& m : maps) {
        for (std::size_t j = segmentAt(m.a0); j < count && cuts[j] < m.a1; ++j) {
            const std::size_t u0 = cuts[j], u1 = cuts[j + 1], len = u1 - u0;
            if (len < shortest || Overlap(u0, u1, m.a0, m.a1) < kCover * len) continue;
            const std::size_t t0 = u0 + (m.b0 - m.a0), t1 = u1 + (m.b0 - m.a0);
            if (t0 >= n) continue;
            std::size_t best = count, bestOverlap = 0;
            for (std::size_t v = segmentAt(t0); v < count && cuts[v] < t1; ++v) {
                const std::size_t o = Overlap(t0, t1, cuts[v], cuts[v + 1]);
                if (o > bestOverlap) {
                    bestOverlap = o;
                    best = v;
                }
            }
            if (best == count || best == j || bestOverlap < kCover * len) continue;
            const double ratio = static_cast<double>(cuts[best + 1] - cuts[best]) / len;
            if (ratio < kCover || ratio > 1.0 / kCover) continue;
            together.Join(j, best);
            linked[j] = linked[best] = true;
        }
    }
    // The sections, each a sorted list of segments.
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t j = 0; j < count; ++j)
        if (linked[j]) groups[together.Find(j)].push_back(j);
    std::vector<std::vector<std::size_t>> members;
    for (auto& [root, list] : groups)
        if (list.size() >= 2) members.push_back(std::move(list));
    // Sections whose occurrences always follow each other directly are one section.
    std::vector<int> owner(count, -1);
    for (bool merged = true; merged;) {
        merged = false;
        std::fill(owner.begin(), owner.end(), -1);
        for (std::size_t g = 0; g < members.size(); ++g)
            for (std::size_t j : members[g]) owner[j] = static_cast<int>(g);
        for (std::size_t g = 0; g < members.size() && !merged; ++g) {
            const std::size_t after = members[g].back() + 1;
            if (after >= count || owner[after] < 0 || owner[after] == static_cast<int>(g)) continue;
            const auto h = static_cast<std::size_t>(owner[after]);
            if (members[h].size() != members[g].size()) continue;
            bool pairs = true;
            for (std::size_t j : members[g])
                pairs = pairs && j + 1 < count && owner[j + 1] == static_cast<int>(h);
            if (!pairs) continue;
            members[g].insert(members[g].end(), members[h].begin(), members[h].end());
            std::sort(members[g].begin(), members[g].end());
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(h));
            merged = true;
        }
    }
    for (const auto& list : members) {
        RepeatedSection section;
        for (std::size_t j : list) {
            if (!section.occurrences.empty() && section.occurrences.back().end == cuts[j])
                section.occurrences.back().end = cuts[j + 1];
            else
                section.occurrences.push_back({cuts[j], cuts[j + 1]});
        }
        std::vector<std::size_t> lengths;
        std::size_t total = 0;
        for (const BeatSpan& o : section.occurrences) {
            lengths.push_back(o.Length());
            total += o.Length();
        }
        std::sort(lengths.begin(), lengths.end());
        const std::size_t typical = lengths[(lengths.size() - 1) / 2];
        section.repeats = static_cast<int>(std::lround(static_cast<double>(total) / typical));
        if (section.repeats >= 2 && section.occurrences.size() >= 1) sections.push_back(section);
    }
    std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
        return a.occurrences.front().first < b.occurrences.front().first;
    });
    return sections;
}

}  // namespace kestrune
