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
    phaseSize_ = mono_.size() / factor_ + taps_.size() + 2;
    phases_.assign(phaseSize_ * factor_, 0.0f);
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
    const std::size_t f = factor_;
    const std::uint64_t base = nextOut_ - consumed_;
    // Outputs whose taps all lie in what is held, and whose frame has been received.
    std::size_t count = 0;
    if (nextOut_ < received_ && base + n <= available) {
        count = static_cast<std::size_t>((available - n - base) / f + 1);
        count = std::min<std::size_t>(count,
                                      static_cast<std::size_t>((received_ - nextOut_ + f - 1) / f));
    }
    if (count > 0) {
        // Split the input into its f phases, so that each tap runs over consecutive outputs:
        // output j, tap q × f + r reads phase r at j + q.
        const std::size_t span = count + (n + f - 1) / f;
        for (std::size_t r = 0; r < f; ++r) {
            float* phase = phases_.data() + r * phaseSize_;
            for (std::size_t i = 0; i < span; ++i) {
                const std::uint64_t at = base + i * f + r;
                phase[i] = at < available ? mono_[static_cast<std::size_t>(at)] : 0.0f;
            }
        }
        std::fill_n(out, count, 0.0f);
        for (std::size_t k = 0; k < n; ++k) {
            const float h = taps_[k];
            const float* x = phases_.data() + (k % f) * phaseSize_ + k / f;
            for (std::size_t j = 0; j < count; ++j) out[j] += h * x[j];
        }
        nextOut_ += count * f;
    }
    const std::size_t written = count;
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
