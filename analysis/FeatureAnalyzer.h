#pragma once

// Turns the reduced-rate mono signal into AudioFeatures as it streams in: a 4096-point
// transform every 1024 samples for chroma (60 Hz … 2.5 kHz folded onto twelve pitch classes),
// timbre bands and loudness, and a 512-point transform every 256 samples for the onset envelope.
// The transforms are FFmpeg's (RealFft); the buffers are sized once, so Push allocates only as
// the feature lists grow.
//
// Not thread-safe: one thread at a time.

#include <cstddef>
#include <vector>

#include "analysis/AudioFeatures.h"
#include "analysis/RealFft.h"

namespace kestrune {

class FeatureAnalyzer {
  public:
    static constexpr int HarmonicSize = 4096;
    static constexpr int HarmonicHop = 1024;
    static constexpr int OnsetSize = 512;
    static constexpr int OnsetHop = 256;

    // `rate`: of the mono signal, in Hz (about 11025).
    explicit FeatureAnalyzer(double rate);
    FeatureAnalyzer(const FeatureAnalyzer&) = delete;
    FeatureAnalyzer& operator=(const FeatureAnalyzer&) = delete;

    // Appends `count` samples (−1 … 1).
    void Push(const float* samples, std::size_t count);
    // Ends the signal (the last frames see silence past its end) and hands over the features.
    AudioFeatures Finish();

  private:
    void Frames(bool final);
    void HarmonicFrame(const float* x);
    void OnsetFrame(const float* x);

    double rate_;
    RealFft harmonicFft_{HarmonicSize};
    RealFft onsetFft_{OnsetSize};
    std::vector<float> harmonicWindow_;
    std::vector<float> onsetWindow_;
    std::vector<float> magnitudes_;  // HarmonicSize / 2 + 1
    std::vector<float> onsetLog_;    // the previous onset frame's log magnitudes
    std::vector<float> onsetMagnitudes_;
    std::vector<int> pitchClass_;  // per harmonic bin: 0 … 11, or −1 outside the range
    std::vector<float> pitchWeight_;
    std::vector<int> bandOf_;  // per harmonic bin: its timbre band

    std::vector<float> buffer_;    // samples from bufferStart_ on
    std::size_t bufferStart_ = 0;  // absolute index of buffer_[0]
    std::size_t received_ = 0;
    std::size_t nextHarmonic_ = 0;  // absolute start of the next harmonic frame
    std::size_t nextOnset_ = 0;
    AudioFeatures features_;
};

}  // namespace kestrune
