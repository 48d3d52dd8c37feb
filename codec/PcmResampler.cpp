#include "codec/PcmResampler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace kestrune {

namespace {

struct SwrDeleter {
    void operator()(SwrContext* p) const noexcept { swr_free(&p); }
};

struct Layout {
    AVChannelLayout value{};
    explicit Layout(int channels) { av_channel_layout_default(&value, channels); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout() { av_channel_layout_uninit(&value); }
};

// The loader's recipe (TMixerStream): SoX at 20-bit precision, else FFmpeg's own engine.
std::unique_ptr<SwrContext, SwrDeleter> Converter(int channels, int fromRate, int toRate) {
    Layout layout(channels);
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &layout.value, AV_SAMPLE_FMT_S16, toRate, &layout.value,
                            AV_SAMPLE_FMT_S16, fromRate, 0, nullptr) < 0)
        return nullptr;
    std::unique_ptr<SwrContext, SwrDeleter> context(raw);
    // In float, as the loader converts, so that no dither is added on the way back to 16 bits.
    av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    av_opt_set_int(raw, "resampler", SWR_ENGINE_SOXR, 0);
    av_opt_set_double(raw, "precision", 20, 0);
    av_opt_set_int(raw, "cheby", 0, 0);
    if (swr_init(raw) < 0) {
        av_opt_set_int(raw, "resampler", SWR_ENGINE_SWR, 0);
        av_opt_set_int(raw, "filter_size", 128, 0);
        av_opt_set_int(raw, "phase_shift", 14, 0);
        av_opt_set_int(raw, "linear_interp", 1, 0);
        av_opt_set_int(raw, "exact_rational", 1, 0);
        if (swr_init(raw) < 0) return nullptr;
    }
    return context;
}

}  // namespace

std::vector<std::int16_t> ResamplePcm16(std::span<const std::int16_t> samples, int channels,
                                        int fromRate, int toRate) {
    if (channels < 1 || channels > 8 || fromRate <= 0 || toRate <= 0)
        throw std::runtime_error("The audio cannot be converted to the document's rate.");
    if (fromRate == toRate) return {samples.begin(), samples.end()};
    const auto context = Converter(channels, fromRate, toRate);
    if (!context) throw std::runtime_error("The audio cannot be converted to the document's rate.");
    const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
    // Room for every frame the input gives, and the tail.
    const std::int64_t room = av_rescale_rnd(frames, toRate, fromRate, AV_ROUND_UP) + 4096;
    if (room > INT32_MAX) throw std::bad_alloc();
    std::vector<std::int16_t> out(static_cast<std::size_t>(room) * channels);
    std::int64_t made = 0;
    // In pieces, so that each call's count fits an int whatever the length.
    constexpr std::int64_t Piece = 1 << 20;
    for (std::int64_t at = 0; at <= frames; at += Piece) {
        const bool last = at + Piece > frames;
        const int n = static_cast<int>(std::min(Piece, frames - at));
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples.data() + at * channels);
        auto* to = reinterpret_cast<std::uint8_t*>(out.data() + made * channels);
        const int got = swr_convert(context.get(), &to, static_cast<int>(room - made),
                                    n > 0 ? &in : nullptr, n);
        if (got < 0)
            throw std::runtime_error("The audio cannot be converted to the document's rate.");
        made += got;
        if (last) {
            // The converter's tail.
            for (;;) {
                auto* tail = reinterpret_cast<std::uint8_t*>(out.data() + made * channels);
                const int more =
                    swr_convert(context.get(), &tail, static_cast<int>(room - made), nullptr, 0);
                if (more <= 0) break;
                made += more;
            }
            break;
        }
    }
    out.resize(static_cast<std::size_t>(made) * channels);
    return out;
}

}  // namespace kestrune
