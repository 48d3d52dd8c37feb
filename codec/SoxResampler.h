#pragma once

// The resampler the loader and a paste share: libswresample with the SoX engine at its
// high-quality recipe (20-bit precision, about 120 dB of stop-band rejection, beyond what the
// 16-bit working file can hold), or, where FFmpeg lacks libsoxr, its own engine with a long
// windowed-sinc filter. Any thread; a context is used by one thread at a time.

#include <memory>

struct SwrContext;

namespace kestrune {

struct SwrContextDeleter {
    void operator()(SwrContext* p) const noexcept;
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

// Chooses the engine for `context`, whose formats, layouts and rates the caller has set, and
// initialises it. False when neither engine can be set up.
bool InitSoxResampler(SwrContext* context);

}  // namespace kestrune
