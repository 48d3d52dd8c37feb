/*
 * Wraps av_tx's real forward transform. The constructor checks the length, sets up the context and
 * allocates both buffers through av_malloc; Magnitudes runs the stored transform from input to
 * output and reads back each bin's magnitude.
 */
#include "analysis/RealFft.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrune {

void RealFft::AvFree::operator()(float* p) const noexcept {
    av_free(p);
}

RealFft::RealFft(int length) : length_(length) {
    // length & (length − 1) clears the lowest set bit, so it is zero only for powers of two: 4096
    // & 4095 is 0, but 4095 & 4094 is not.
    if (length < 16 || length > 65536 || (length & (length - 1)) != 0)
        throw std::invalid_argument("FFT length " + std::to_string(length) +
                                    " is not a power of two from 16 to 65536");
    const float scale = 1.0f;
    AVTXContext* context = nullptr;
    const int rc = av_tx_init(&context, &transform_, AV_TX_FLOAT_RDFT, 0, length, &scale, 0);
    // Ownership is taken before the check, so a context set up alongside a failing code is still
    // released.
    context_.reset(context);
    if (rc < 0 || context == nullptr) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error("Could not set up a real FFT of length " + std::to_string(length) +
                                 ": " + text);
    }
    input_.reset(static_cast<float*>(av_malloc(sizeof(float) * static_cast<std::size_t>(length))));
    // Two floats more than the input, because Length() / 2 + 1 complex bins take Length() + 2
    // floats.
    output_.reset(
        static_cast<float*>(av_malloc(sizeof(float) * (static_cast<std::size_t>(length) + 2))));
    if (!input_ || !output_) throw std::bad_alloc();
}

void RealFft::Magnitudes(float* magnitudes) {
    float* x = output_.get();
    transform_(context_.get(), x, input_.get(), sizeof(float));
    // The imaginary parts of the first and last bins are zero by definition, and the transform
    // leaves one of them unwritten.
    x[1] = 0.0f;
    x[length_ + 1] = 0.0f;
    for (int k = 0; k <= length_ / 2; ++k)
        magnitudes[k] = std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

}  // namespace kestrune
