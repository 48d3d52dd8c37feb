#include "analysis/Decimator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrune {

namespace {
constexpr float kScale = 1.0f / 32768.0f;
}  // namespace

Decimator::Decimator(std::uint32_t rate, std::uint16_t channels, std::uint32_t targetRate)
    : rate_(rate), channels_(channels) {
    if (rate == 0 || targetRate == 0 || channels == 0 || channels > 2)
        throw std::invalid_argument("the decimator takes one or two channels at a known rate");
    factor_ = std::max<std::uint32_t>(1, (rate + targetRate / 2) / targetRate);
    // Odd length, centred; cut-off at 80 % of the new Nyquist frequency, Blackman window.
    const int half = 4 * static_cast<int>(factor_);
    const double cutoff = 0.8 * 0.5 / factor_;  // in cycles per input sample
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        const double x = 2 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double w = 0.42 + 0.5 * std::cos(M_PI * k / (half + 1)) +
                         0.08 * std::cos(2 * M_PI * k / (half + 1));
        taps_.push_back(static_cast<float>(sinc * w));
        sum += sinc * w;
    }
    for (float& t : taps_) t = static_cast<float>(t / sum);
    // History: the filter's length before the chunk; the chunk itself; room for Finish's tail.
    mono_.assign(taps_.size() + MaxChunk + taps_.size(), 0.0f);
    // The filter is centred: output m needs input up to m × factor + half, and the history
    // starts `half` samples of silence before frame 0.
    held_ = static_cast<std::size_t>(half);
    consumed_ = 0;
    nextOut_ = 0;
}

std::size_t Decimator::Filter(std::size_t available, float* out) {
    // mono_[i] is input frame consumed_ + i − half.
    // Output at frame p reads frames p − half … p + half, which start at mono_[p − consumed_].
    const std::size_t n = taps_.size();
    std::size_t written = 0;
    while (nextOut_ < received_) {
        const std::uint64_t at = nextOut_ - consumed_;
        if (at + n > available) break;
        const float* x = mono_.data() + at;
        const float* h = taps_.data();
        // Four running sums, so that the multiplications need not wait for each other.
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        std::size_t k = 0;
        for (; k + 4 <= n; k += 4) {
            a0 += h[k] * x[k];
            a1 += h[k + 1] * x[k + 1];
            a2 += h[k + 2] * x[k + 2];
            a3 += h[k + 3] * x[k + 3];
        }
        for (; k < n; ++k) a0 += h[k] * x[k];
        out[written++] = (a0 + a1) + (a2 + a3);
        nextOut_ += factor_;
    }
    // Keep what the next output needs.
    const std::uint64_t keepFrom = std::min<std::uint64_t>(nextOut_ - consumed_, available);
    std::copy(mono_.begin() + static_cast<std::ptrdiff_t>(keepFrom),
              mono_.begin() + static_cast<std::ptrdiff_t>(available), mono_.begin());
    consumed_ += keepFrom;
    held_ = available - static_cast<std::size_t>(keepFrom);
    return written;
}

std::size_t Decimator::Push(const std::int16_t* samples, std::uint32_t frames, float* out) {
    if (frames > MaxChunk)
        throw std::invalid_argument("the decimator takes at most MaxChunk frames");
    received_ += frames;
    float* m = mono_.data() + held_;
    if (channels_ == 1) {
        for (std::uint32_t i = 0; i < frames; ++i) m[i] = samples[i] * kScale;
    } else {
        for (std::uint32_t i = 0; i < frames; ++i)
            m[i] = (static_cast<float>(samples[2 * i]) + samples[2 * i + 1]) * (0.5f * kScale);
    }
    return Filter(held_ + frames, out);
}

std::size_t Decimator::Finish(float* out) {
    const std::size_t pad = taps_.size();
    std::fill_n(mono_.data() + held_, pad, 0.0f);
    return Filter(held_ + pad, out);
}

}  // namespace kestrune
