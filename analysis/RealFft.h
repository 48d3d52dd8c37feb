#pragma once

// A forward real FFT of one fixed length over FFmpeg's av_tx, with its input and output buffers
// aligned as av_tx wants them. Fill Input(), then call Magnitudes().
//
// Not thread-safe: one thread at a time (each analysis owns its own).

extern "C" {
#include <libavutil/tx.h>
}

#include <memory>

namespace kestrune {

class RealFft {
  public:
    // `length`: a power of two from 16 to 65536. Raises std::runtime_error when av_tx cannot
    // set the transform up.
    explicit RealFft(int length);
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int Length() const noexcept { return length_; }
    // Length() samples to transform; Magnitudes() may overwrite them.
    float* Input() noexcept { return input_.get(); }
    // Writes |X[k]| for k = 0 … Length() / 2 into `magnitudes` (Length() / 2 + 1 values),
    // unnormalised: a full-scale sine under a window of sum W peaks at about W / 2.
    void Magnitudes(float* magnitudes);

  private:
    struct TxFree {
        void operator()(AVTXContext* context) const noexcept { av_tx_uninit(&context); }
    };
    struct AvFree {
        void operator()(float* p) const noexcept;
    };

    int length_;
    std::unique_ptr<AVTXContext, TxFree> context_;
    av_tx_fn transform_ = nullptr;
    std::unique_ptr<float[], AvFree> input_;
    std::unique_ptr<float[], AvFree> output_;  // Length() / 2 + 1 complex values
};

}  // namespace kestrune
