/*
 * Turns a song's onset envelope and harmonic frames into a beat and bar grid. FindBeatGrid runs
 * the steps in order: NormalisedOnsets cleans the envelope, EstimateTempo picks a period from its
 * autocorrelation, and TrackBeats places beats on the cleaned envelope at that period. It then
 * adds an end edge after the last beat and takes the strongest onset near each beat. Per-beat
 * chroma and those onsets feed FindDownbeat, which picks the bar phase. BeatChroma and
 * BeatLoudness use NearestFrame to map an edge in seconds to a harmonic frame, and can also be
 * called with any grid's edges.
 */
#include "analysis/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrune {

namespace {

constexpr double kMinBpm = 60.0;
constexpr double kMaxBpm = 220.0;
constexpr double kPreferredBpm = 130.0;
constexpr double kNoPulseBpm = 120.0;
// This is the spread, in octaves, of the Gaussian that weights tempos around kPreferredBpm. One
// octave off (65 or 260 BPM) gets weight exp(−0.5 × (1/0.6)²) ≈ 0.25.
constexpr double kTempoSpreadOctaves = 0.6;
// This scales the squared log of a gap's ratio to the period. A gap of 1.1 periods costs 100 ×
// ln(1.1)² ≈ 0.91, and a gap of half or twice a period costs about 48.
constexpr double kTightness = 100.0;  // how strongly beats keep to the period

// Index of the frame whose centre is nearest `seconds`, clamped.
std::size_t NearestFrame(double seconds, double offset, double rate, std::size_t count) {
    if (count == 0) return 0;
    // Seconds before frame 0, and rounding to 0 or below, give frame 0; times past the end give
    // the last frame.
    const double f = std::round((seconds - offset) * rate);
    if (f <= 0) return 0;
    return std::min(count - 1, static_cast<std::size_t>(f));
}

}  // namespace

std::vector<float> NormalisedOnsets(const std::vector<float>& onset, double onsetRate) {
    const std::size_t n = onset.size();
    std::vector<float> out(n, 0.0f);
    if (n == 0) return out;
    // The local mean over about 0.4 s, by a running sum.
    const auto half = static_cast<std::size_t>(std::max(1.0, 0.2 * onsetRate));
    // With prefix sums, each window's sum is prefix[b] − prefix[a], so every mean costs constant
    // time whatever the window length.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + onset[i];
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i > half ? i - half : 0;
        const std::size_t b = std::min(n, i + half + 1);
        const double mean = (prefix[b] - prefix[a]) / static_cast<double>(b - a);
        // Only rises above the local level are kept, so a steady loud passage contributes nothing.
        out[i] = static_cast<float>(std::max(0.0, onset[i] - mean));
        sum += out[i];
        squares += static_cast<double>(out[i]) * out[i];
    }
    const double mean = sum / n;
    // The variance is E[x²] − mean². The clamp stops rounding from making it slightly negative.
    // The values are scaled but not re-centred, so they stay ≥ 0.
    const double deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
    if (deviation < 1e-6) {
        std::fill(out.begin(), out.end(), 0.0f);
        return out;
    }
    for (float& v : out) v = static_cast<float>(v / deviation);
    return out;
}

double EstimateTempo(const std::vector<float>& onset, double onsetRate) {
    const std::size_t n = onset.size();
    // At 100 frames per second the lags run from floor(6000/220) = 27 to ceil(6000/60) = 100. The
    // envelope must then hold at least 400 frames, and the rate must reach 220/60 frames per
    // second for minLag to be 1 or more.
    const auto minLag = static_cast<std::size_t>(std::floor(60.0 * onsetRate / kMaxBpm));
    const auto maxLag = static_cast<std::size_t>(std::ceil(60.0 * onsetRate / kMinBpm));
    if (n < 4 * maxLag || minLag < 1) return kNoPulseBpm;
    const double mean = std::accumulate(onset.begin(), onset.end(), 0.0) / n;
    std::vector<double> ac(maxLag + 2, 0.0);
    for (std::size_t lag = minLag; lag < ac.size(); ++lag) {
        double s = 0;
        for (std::size_t i = 0; i + lag < n; ++i) s += (onset[i] - mean) * (onset[i + lag] - mean);
        // Dividing by the number of products, n − lag, keeps long lags from losing score just for
        // having fewer pairs.
        ac[lag] = s / static_cast<double>(n - lag);
    }
    std::vector<double> score(maxLag + 2, -1e300);
    std::size_t best = 0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        const double bpm = 60.0 * onsetRate / lag;
        const double octaves = std::log2(bpm / kPreferredBpm) / kTempoSpreadOctaves;
        const double weight = std::exp(-0.5 * octaves * octaves);
        score[lag] = weight * ac[lag];
        if (best == 0 || score[lag] > score[best]) best = lag;
    }
    // When no weighted correlation is positive, the envelope repeats at no lag in range.
    if (best == 0 || score[best] <= 0) return kNoPulseBpm;
    // Between whole lags: the vertex of the parabola through the peak and its neighbours.
    double lag = static_cast<double>(best);
    if (best > minLag && best < maxLag) {
        const double a = score[best - 1], b = score[best], c = score[best + 1];
        // Here d < 0 means the three points bend down, which is a true peak. For a = 1, b = 2, c =
        // 1.5: d = −1.5 and the shift is 0.5 × (−0.5)/(−1.5) ≈ +0.17, towards the larger
        // neighbour.
        const double d = a - 2 * b + c;
        if (d < 0) lag += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
    }
    return 60.0 * onsetRate / lag;
}

std::vector<double> TrackBeats(const std::vector<float>& onset, double onsetRate,
                               double onsetOffset, double bpm, double duration) {
    std::vector<double> beats;
    const double periodSeconds = 60.0 / bpm;
    const double period = periodSeconds * onsetRate;  // in onset frames
    const std::size_t n = onset.size();
    // With two periods or less of envelope, no chain is tracked and the grid is built from 0
    // alone.
    if (n > 2 * static_cast<std::size_t>(period) + 2) {
        std::vector<double> score(n);
        std::vector<std::ptrdiff_t> previous(n, -1);
        // A beat's predecessor lies between half a period (latest) and two periods (earliest)
        // before it. For example, a 46-frame period gives gaps of 23 to 92 frames.
        const auto earliest = static_cast<std::ptrdiff_t>(std::round(2 * period));
        const auto latest = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(period / 2)));
        // The cost of a gap of d frames between beats.
        std::vector<double> penalty(static_cast<std::size_t>(earliest) + 1, 0.0);
        for (std::ptrdiff_t d = latest; d <= earliest; ++d) {
            const double gap = std::log(d / period);
            penalty[static_cast<std::size_t>(d)] = kTightness * gap * gap;
        }
        for (std::size_t t = 0; t < n; ++t) {
            double best = 0;
            std::ptrdiff_t from = -1;
            const auto ti = static_cast<std::ptrdiff_t>(t);
            for (std::ptrdiff_t tau = std::max<std::ptrdiff_t>(0, ti - earliest);
                 tau <= ti - latest; ++tau) {
                // The predecessor loop is empty for t < latest, so those frames start chains with
                // their own onset only.
                const double s = score[tau] - penalty[static_cast<std::size_t>(ti - tau)];
                if (from < 0 || s > best) {
                    best = s;
                    from = tau;
                }
            }
            score[t] = onset[t] + (from >= 0 ? std::max(best, 0.0) : 0.0);
            // A chain is continued only when the best predecessor adds a positive score. Otherwise
            // t starts a fresh chain, and the backtrack stops there.
            previous[t] = from >= 0 && best > 0 ? from : -1;
        }
        // The chain ends at the best-scoring frame of the last period.
        std::size_t last = n - 1;
        // The search covers only the last ceil(period) frames, so the chain's final beat lies
        // within one period of the end.
        const auto tail = static_cast<std::size_t>(std::ceil(period));
        for (std::size_t t = n > tail ? n - tail : 0; t < n; ++t)
            if (score[t] > score[last]) last = t;
        std::vector<std::size_t> chain;
        // The backtrack follows `previous` until −1. It yields frames latest-first, hence the
        // reverse.
        for (auto t = static_cast<std::ptrdiff_t>(last); t >= 0; t = previous[t])
            chain.push_back(static_cast<std::size_t>(t));
        std::reverse(chain.begin(), chain.end());
        // A chain of one frame is dropped, and the grid then starts from 0.
        if (chain.size() >= 2)
            for (std::size_t t : chain) beats.push_back(onsetOffset + t / onsetRate);
    }
    // The single beat at 0 is extended forwards by whole periods, in the same way as a tracked
    // chain. Beats at or past `duration` are then removed, keeping at least one.
    if (beats.empty()) beats.push_back(0.0);
    // The grid carries on over what the chain did not reach.
    while (beats.front() - periodSeconds >= 0)
        beats.insert(beats.begin(), beats.front() - periodSeconds);
    while (beats.back() + periodSeconds < duration) beats.push_back(beats.back() + periodSeconds);
    while (beats.size() > 1 && beats.back() >= duration) beats.pop_back();
    // The backward extension only adds beats at or after 0, so this clamp affects only a first
    // tracked beat that lies before 0.
    if (beats.front() < 0) beats.front() = 0;
    return beats;
}

std::vector<Chroma> BeatChroma(const AudioFeatures& features, const std::vector<double>& edges,
                               float floorDb) {
    // Fewer than two edges give no beats.
    const std::size_t beats = edges.size() > 0 ? edges.size() - 1 : 0;
    std::vector<Chroma> out(beats, Chroma{});
    const std::size_t frames = features.chroma.size();
    if (frames == 0) return out;
    for (std::size_t k = 0; k < beats; ++k) {
        std::size_t a = NearestFrame(edges[k], features.frameOffset, features.frameRate, frames);
        std::size_t b =
            NearestFrame(edges[k + 1], features.frameOffset, features.frameRate, frames);
        // When both edges map to the same frame, that frame alone stands for the beat; a + 1 never
        // passes `frames`, since a ≤ frames − 1.
        if (b <= a) b = a + 1;
        Chroma sum{};
        double energy = 0;
        for (std::size_t f = a; f < b; ++f) {
            for (int p = 0; p < 12; ++p) sum[p] += features.chroma[f][p];
            energy += std::pow(10.0, features.loudness[f] / 10.0);
        }
        // The loudness is averaged as power, then taken back to dB. With floorDb −60, a mean power
        // of 1e-7 (−70 dB) leaves the beat all zero.
        if (10.0 * std::log10(energy / (b - a) + 1e-12) < floorDb) continue;
        const float mean = std::accumulate(sum.begin(), sum.end(), 0.0f) / 12.0f;
        float norm = 0;
        for (float& v : sum) {
            v -= mean;
            norm += v * v;
        }
        // A chroma with all twelve classes equal is zero after the mean is removed, so it stays
        // all zero rather than being divided by 0.
        if (norm < 1e-12f) continue;
        norm = 1.0f / std::sqrt(norm);
        for (int p = 0; p < 12; ++p) out[k][p] = sum[p] * norm;
    }
    return out;
}

std::vector<float> BeatLoudness(const AudioFeatures& features, const std::vector<double>& edges) {
    const std::size_t beats = edges.size() > 0 ? edges.size() - 1 : 0;
    // Beats keep −100 dB when there are no frames. Frames at −100 dB give 10·log10(1e-10 + 1e-10)
    // ≈ −97 dB.
    std::vector<float> out(beats, -100.0f);
    const std::size_t frames = features.loudness.size();
    if (frames == 0) return out;
    for (std::size_t k = 0; k < beats; ++k) {
        std::size_t a = NearestFrame(edges[k], features.frameOffset, features.frameRate, frames);
        std::size_t b =
            NearestFrame(edges[k + 1], features.frameOffset, features.frameRate, frames);
        if (b <= a) b = a + 1;
        double energy = 0;
        for (std::size_t f = a; f < b; ++f) energy += std::pow(10.0, features.loudness[f] / 10.0);
        out[k] = static_cast<float>(10.0 * std::log10(energy / (b - a) + 1e-10));
    }
    return out;
}

int FindDownbeat(const std::vector<Chroma>& beatChroma, const std::vector<float>& beatOnset) {
    // Scores are summed per position k mod 4 and compared as means. Beat 5 counts for position 1.
    double score[BeatGrid::BeatsPerBar] = {};
    int count[BeatGrid::BeatsPerBar] = {};
    const float loudest =
        beatOnset.empty() ? 0.0f : *std::max_element(beatOnset.begin(), beatOnset.end());
    for (std::size_t k = 1; k < beatChroma.size(); ++k) {
        float same = 0;
        for (int p = 0; p < 12; ++p) same += beatChroma[k - 1][p] * beatChroma[k][p];
        // The score is 1 minus the correlation with the previous beat, from 0 (same harmony) to 2.
        // The onset adds at most 0.5 more, relative to the loudest beat onset.
        double s = 1.0 - same;
        if (loudest > 0 && k < beatOnset.size()) s += 0.5 * beatOnset[k] / loudest;
        score[k % BeatGrid::BeatsPerBar] += s;
        ++count[k % BeatGrid::BeatsPerBar];
    }
    // Positions with no beats are skipped, and ties keep the lower position. With fewer than two
    // beats every count is zero and the result is 0.
    int best = 0;
    for (int p = 1; p < BeatGrid::BeatsPerBar; ++p)
        if (count[p] > 0 && (count[best] == 0 || score[p] / count[p] > score[best] / count[best]))
            best = p;
    return best;
}

BeatGrid FindBeatGrid(const AudioFeatures& features) {
    BeatGrid grid;
    const std::vector<float> onset = NormalisedOnsets(features.onset, features.onsetRate);
    grid.bpm = EstimateTempo(onset, features.onsetRate);
    const std::vector<double> beats =
        TrackBeats(onset, features.onsetRate, features.onsetOffset, grid.bpm, features.duration);
    grid.edges = beats;
    // The last beat ends a period later, or with the audio.
    const double period = 60.0 / grid.bpm;
    // TrackBeats keeps the last beat before the duration, so normally end > last beat. When the
    // duration is 0, beats are [0] and the min gives 0, so the fallback makes the end one period.
    double end = std::min(beats.back() + period, features.duration);
    if (end <= beats.back()) end = beats.back() + period;
    grid.edges.push_back(end);
    std::vector<float> beatOnset(beats.size(), 0.0f);
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const std::size_t f =
            NearestFrame(beats[k], features.onsetOffset, features.onsetRate, onset.size());
        // Each beat's onset is the maximum over the five onset frames f − 2 … f + 2, so a beat
        // slightly off its onset still scores it.
        for (std::size_t g = f > 2 ? f - 2 : 0; g < std::min(onset.size(), f + 3); ++g)
            beatOnset[k] = std::max(beatOnset[k], onset[g]);
    }
    grid.downbeat = FindDownbeat(BeatChroma(features, grid.edges, -60.0f), beatOnset);
    return grid;
}

}  // namespace kestrune
