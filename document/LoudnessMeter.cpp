#include "document/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "document/TLargeFile.h"

namespace kestrune {

namespace {
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
}  // namespace

struct LoudnessMeter::State {
    explicit State(ebur128_state* s) : st(s) {}
    ~State() { ebur128_destroy(&st); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* st;
};

LoudnessMeter::LoudnessMeter(std::uint32_t channels, std::uint32_t rate) : channels_(channels) {
    if (channels < 1 || channels > 2)
        throw std::runtime_error("Could not measure the loudness of this audio");
    ebur128_state* st = ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!st) throw std::runtime_error("Could not measure the loudness of this audio");
    state_ = std::make_unique<State>(st);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const std::int16_t* samples, std::uint32_t frames) {
    if (frames == 0) return;
    if (ebur128_add_frames_short(state_->st, samples, frames) != EBUR128_SUCCESS)
        throw std::runtime_error("Could not measure the loudness of this audio");
}

Loudness LoudnessMeter::Result() const {
    Loudness result{kMinusInfinity, kMinusInfinity};
    double lufs = 0;
    if (ebur128_loudness_global(state_->st, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        result.integrated = lufs;
    double peak = 0;
    for (std::uint32_t c = 0; c < channels_; ++c) {
        double p = 0;
        if (ebur128_true_peak(state_->st, c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    if (peak > 0) result.truePeak = 20 * std::log10(peak);
    return result;
}

std::optional<Loudness> LoudnessMeter::Measure(const TLargeFile& store, std::uint32_t channels,
                                               std::uint32_t rate, std::uint32_t start,
                                               std::uint32_t end, const std::atomic<bool>& cancel) {
    LoudnessMeter meter(channels, rate);
    std::vector<std::int16_t> block(std::size_t{BlockFrames} * channels);
    for (std::uint32_t f = start; f < end; f += BlockFrames) {
        if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
        const std::uint32_t n = std::min(BlockFrames, end - f);
        store.readblock(block.data(), f * channels, (f + n) * channels - 1);
        meter.Add(block.data(), n);
    }
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    return meter.Result();
}

LoudnessGain GainToLoudness(const Loudness& measured, double targetLufs, double ceilingDbtp) {
    LoudnessGain g;
    if (!std::isfinite(measured.integrated) || !std::isfinite(measured.truePeak)) return g;
    g.gainDb = targetLufs - measured.integrated;
    const double room = ceilingDbtp - measured.truePeak;
    if (g.gainDb > room) {
        g.gainDb = room;
        g.limited = true;
    }
    return g;
}

}  // namespace kestrune
