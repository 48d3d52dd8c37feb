/*
 * Sets a libswresample context to the SoX engine and, when swr_init refuses that, switches it to
 * libswresample's own engine and tries once more.
 */
#include "codec/SoxResampler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace kestrune {

namespace {

constexpr double SoxPrecision = 20;
constexpr int SoxCheby = 0;

}  // namespace

void SwrContextDeleter::operator()(SwrContext* p) const noexcept {
    // swr_free takes the pointer's address; only the local copy is nulled.
    swr_free(&p);
}

bool InitSoxResampler(SwrContext* context) {
    av_opt_set_int(context, "resampler", SWR_ENGINE_SOXR, 0);
    av_opt_set_double(context, "precision", SoxPrecision, 0);
    av_opt_set_int(context, "cheby", SoxCheby, 0);
    // On success the fallback options below are never set.
    if (swr_init(context) >= 0) return true;
    // An FFmpeg built without libsoxr: its own engine with a long windowed-sinc filter.
    av_opt_set_int(context, "resampler", SWR_ENGINE_SWR, 0);
    av_opt_set_int(context, "filter_size", 128, 0);
    av_opt_set_int(context, "phase_shift", 14, 0);
    av_opt_set_int(context, "linear_interp", 1, 0);
    av_opt_set_int(context, "exact_rational", 1, 0);
    return swr_init(context) >= 0;
}

}  // namespace kestrune
