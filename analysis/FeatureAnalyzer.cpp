#include "analysis/FeatureAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Silence is padded before the signal so that frame 0 of both kinds is centred on sample 0.
constexpr std::size_t kLead = FeatureAnalyzer::HarmonicSize / 2;
constexpr std::size_t kOnsetLead = kLead - FeatureAnalyzer::OnsetSize / 2;
constexpr double kLowestPitchHz = 60.0;
constexpr double kHighestPitchHz = 2500.0;
constexpr float kBandEdges[kTimbreBands - 1] = {150.0f, 400.0f, 1000.0f, 2500.0f};

std::vector<float> Hann(int n) {
    std::vector<float> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    return w;
}

float Db(double energy) {
    return static_cast<float>(energy > 1e-10 ? 10.0 * std::log10(energy) : -100.0);
}

}  // namespace

FeatureAnalyzer::FeatureAnalyzer(double rate)
    : rate_(rate),
      harmonicWindow_(Hann(HarmonicSize)),
      onsetWindow_(Hann(OnsetSize)),
      magnitudes_(HarmonicSize / 2 + 1),
      onsetLog_(OnsetSize / 2 + 1, 0.0f),
      onsetMagnitudes_(OnsetSize / 2 + 1),
      pitchClass_(HarmonicSize / 2 + 1, -1),
      pitchWeight_(HarmonicSize / 2 + 1, 0.0f),
      bandOf_(HarmonicSize / 2 + 1, kTimbreBands - 1) {
    for (int k = 1; k <= HarmonicSize / 2; ++k) {
        const double hz = k * rate / HarmonicSize;
        int band = 0;
        while (band < kTimbreBands - 1 && hz >= kBandEdges[band]) ++band;
        bandOf_[k] = band;
        if (hz < kLowestPitchHz || hz > kHighestPitchHz) continue;
        // A bin counts for the nearest pitch class, less the further it lies from the note's
        // centre, so that energy between two notes counts for neither.
        const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
        const double nearest = std::round(midi);
        const double off = std::abs(midi - nearest);  // 0 … 0.5 semitone
        pitchClass_[k] = static_cast<int>(((static_cast<long>(nearest) % 12) + 12) % 12);
        pitchWeight_[k] = static_cast<float>(std::pow(std::cos(M_PI * off), 2.0));
    }
    buffer_.reserve(kLead + (1u << 17));
    buffer_.assign(kLead, 0.0f);
    features_.rate = rate;
    features_.frameRate = rate / HarmonicHop;
    features_.frameOffset = 0;
    features_.onsetRate = rate / OnsetHop;
    features_.onsetOffset = 0;
}

void FeatureAnalyzer::Push(const float* samples, std::size_t count) {
    buffer_.insert(buffer_.end(), samples, samples + count);
    received_ += count;
    Frames(false);
}

AudioFeatures FeatureAnalyzer::Finish() {
    buffer_.insert(buffer_.end(), HarmonicSize, 0.0f);
    Frames(true);
    features_.duration = received_ / rate_;
    return std::move(features_);
}

void FeatureAnalyzer::Frames(bool final) {
    const std::size_t end = bufferStart_ + buffer_.size();
    // Frames are centred on samples 0, hop, 2 × hop, … of the signal; the last one is the last
    // centred inside it.
    // (Frame positions count in the padded buffer, whose index b is signal sample b − kLead; a
    // frame starting at b is centred on signal sample b.)
    while (nextHarmonic_ + HarmonicSize <= end) {
        if (final && nextHarmonic_ >= received_) break;
        HarmonicFrame(buffer_.data() + (nextHarmonic_ - bufferStart_));
        nextHarmonic_ += HarmonicHop;
    }
    while (nextOnset_ + kOnsetLead + OnsetSize <= end) {
        if (final && nextOnset_ >= received_) break;
        OnsetFrame(buffer_.data() + (nextOnset_ + kOnsetLead - bufferStart_));
        nextOnset_ += OnsetHop;
    }
    const std::size_t keep = std::min(nextHarmonic_, nextOnset_ + kOnsetLead);
    if (keep > bufferStart_ + (1u << 15)) {
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(keep - bufferStart_));
        bufferStart_ = keep;
    }
}

void FeatureAnalyzer::HarmonicFrame(const float* x) {
    float* in = harmonicFft_.Input();
    for (int i = 0; i < HarmonicSize; ++i) in[i] = x[i] * harmonicWindow_[i];
    harmonicFft_.Magnitudes(magnitudes_.data());
    // A full-scale sine peaks at the window's sum / 2 = HarmonicSize / 4.
    constexpr float norm = 4.0f / HarmonicSize;
    Chroma chroma{};
    std::array<double, kTimbreBands> band{};
    double total = 0;
    for (int k = 1; k <= HarmonicSize / 2; ++k) {
        const float m = magnitudes_[k] * norm;
        const double e = static_cast<double>(m) * m;
        band[bandOf_[k]] += e;
        total += e;
        if (pitchClass_[k] >= 0) chroma[pitchClass_[k]] += pitchWeight_[k] * m;
    }
    for (float& c : chroma) c = std::log1p(100.0f * c);
    TimbreBands bands;
    for (int b = 0; b < kTimbreBands; ++b) bands[b] = Db(band[b]);
    features_.chroma.push_back(chroma);
    features_.bands.push_back(bands);
    features_.loudness.push_back(Db(total));
}

void FeatureAnalyzer::OnsetFrame(const float* x) {
    float* in = onsetFft_.Input();
    for (int i = 0; i < OnsetSize; ++i) in[i] = x[i] * onsetWindow_[i];
    onsetFft_.Magnitudes(onsetMagnitudes_.data());
    constexpr float norm = 4.0f / OnsetSize;
    float flux = 0.0f;
    for (int k = 1; k <= OnsetSize / 2; ++k) {
        const float l = std::log1p(1000.0f * norm * onsetMagnitudes_[k]);
        flux += std::max(0.0f, l - onsetLog_[k]);
        onsetLog_[k] = l;
    }
    // The first frame has nothing before it to rise from.
    features_.onset.push_back(features_.onset.empty() ? 0.0f : flux);
}

}  // namespace kestrune
