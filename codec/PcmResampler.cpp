#include "codec/PcmResampler.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace kestrune {

namespace {

constexpr const char* kCannotConvert = "The audio cannot be converted to the document's rate.";

struct Layout {
    AVChannelLayout value{};
    explicit Layout(int channels) { av_channel_layout_default(&value, channels); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout() { av_channel_layout_uninit(&value); }
};

}  // namespace

PcmResampler::PcmResampler(int channels, int fromRate, int toRate)
    : fromRate(fromRate), toRate(toRate) {
    if (channels < 1 || channels > 8 || fromRate <= 0 || toRate <= 0 || fromRate == toRate)
        throw std::runtime_error(kCannotConvert);
    Layout layout(channels);
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &layout.value, AV_SAMPLE_FMT_S16, toRate, &layout.value,
                            AV_SAMPLE_FMT_S16, fromRate, 0, nullptr) < 0)
        throw std::runtime_error(kCannotConvert);
    context.reset(raw);
    // In float, as the loader converts, so that no dither is added on the way back to 16 bits.
    av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    if (!InitSoxResampler(raw)) throw std::runtime_error(kCannotConvert);
}

std::uint64_t PcmResampler::OutputFrames(std::uint64_t frames, int fromRate, int toRate) {
    // Exact in 64 bits for any frame count below 2^32 and rate below 2^20.
    const auto from = static_cast<std::uint64_t>(fromRate);
    return (2 * frames * static_cast<std::uint64_t>(toRate) + from) / (2 * from);
}

int PcmResampler::InputStep(int room) const noexcept {
    return static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{room} / 2 * fromRate / toRate, 1, std::max(room, 1)));
}

int PcmResampler::Convert(const std::int16_t* in, int frames, std::int16_t* out, int room) {
    // A null input would ask for the tail: "no input" is a count of 0 with some pointer.
    static const std::int16_t none = 0;
    const auto* from = reinterpret_cast<const std::uint8_t*>(in != nullptr ? in : &none);
    auto* to = reinterpret_cast<std::uint8_t*>(out);
    const int got = swr_convert(context.get(), &to, room, &from, frames);
    if (got < 0) throw std::runtime_error(kCannotConvert);
    return got;
}

int PcmResampler::Drain(std::int16_t* out, int room) {
    auto* to = reinterpret_cast<std::uint8_t*>(out);
    const int got = swr_convert(context.get(), &to, room, nullptr, 0);
    if (got < 0) throw std::runtime_error(kCannotConvert);
    return got;
}

}  // namespace kestrune
