/*
 * Measures integrated loudness and true peak with libebur128. A LoudnessMeter owns one libebur128
 * state through State, is fed interleaved 16-bit frames by Add and read by Result. Measure walks a
 * range of a TLargeFile block by block through ReadBlocks, feeding one meter, or for long stereo
 * ranges three meters split between the caller's thread and a second one. GainToLoudness turns a
 * measurement into a gain under a true-peak ceiling.
 */
#include "document/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "document/TLargeFile.h"

namespace kestrune {

namespace {
// Stands for unmeasured values: Result starts both fields from it and keeps it for whatever
// libebur128 cannot give.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
}  // namespace

struct LoudnessMeter::State {
    explicit State(ebur128_state* s) : st(s) {}
    // Copying is deleted, so each state is destroyed exactly once, by the State that took it.
    ~State() { ebur128_destroy(&st); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* st;
};

// The channel check is a throw expression inside the delegation, since a delegating constructor
// can run nothing before it; both integrated and true-peak modes are asked for.
LoudnessMeter::LoudnessMeter(std::uint32_t channels, std::uint32_t rate)
    : LoudnessMeter(channels >= 1 && channels <= 2
                        ? channels
                        : throw std::runtime_error("Could not measure the loudness of this audio"),
                    rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK) {}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const std::int16_t* samples, std::uint32_t frames) {
    if (frames == 0) return;
    if (ebur128_add_frames_short(state_->st, samples, frames) != EBUR128_SUCCESS)
        throw std::runtime_error("Could not measure the loudness of this audio");
}

Loudness LoudnessMeter::Result() const {
    Loudness result{kMinusInfinity, kMinusInfinity};
    double lufs = 0;
    // A failure or a non-finite value, as for audio too short or too quiet for the gate, leaves
    // integrated at minus infinity.
    if (ebur128_loudness_global(state_->st, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        result.integrated = lufs;
    const double peak = PeakAmplitude();
    // Amplitude to dBTP: 0.5 gives about -6.02; a zero peak keeps minus infinity instead of taking
    // log10 of zero.
    if (peak > 0) result.truePeak = 20 * std::log10(peak);
    return result;
}

namespace {

// Reads frames [start, end) of `store` a block at a time and hands each block to `feed`; false
// once `cancel` is true.
template <typename Feed>
bool ReadBlocks(const TLargeFile& store, std::uint32_t channels, std::uint32_t start,
                std::uint32_t end, const std::atomic<bool>& cancel, Feed&& feed) {
    std::vector<std::int16_t> block(std::size_t{LoudnessMeter::BlockFrames} * channels);
    for (std::uint32_t f = start; f < end; f += LoudnessMeter::BlockFrames) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        const std::uint32_t n = std::min(LoudnessMeter::BlockFrames, end - f);
        // Sample indices with an inclusive last: with two channels, f = 4410 and n = 4410 read
        // samples 8820 through 17639.
        store.readblock(block.data(), f * channels, (f + n) * channels - 1);
        feed(block.data(), n);
    }
    // A cancel raised during the last block still counts as cancelled.
    return !cancel.load(std::memory_order_relaxed);
}

// One channel of interleaved stereo frames, for a meter of its own.
void TakeChannel(const std::int16_t* frames, std::uint32_t n, std::uint32_t channel,
                 std::vector<std::int16_t>& out) {
    out.resize(n);
    // Interleaved stereo puts left at even and right at odd indices.
    for (std::uint32_t i = 0; i < n; ++i) out[i] = frames[std::size_t{i} * 2 + channel];
}

}  // namespace

LoudnessMeter::LoudnessMeter(std::uint32_t channels, std::uint32_t rate, int mode)
    : channels_(channels) {
    ebur128_state* st = ebur128_init(channels, rate, mode);
    if (!st) throw std::runtime_error("Could not measure the loudness of this audio");
    state_ = std::make_unique<State>(st);
}

double LoudnessMeter::PeakAmplitude() const {
    double peak = 0;
    for (std::uint32_t c = 0; c < channels_; ++c) {
        double p = 0;
        if (ebur128_true_peak(state_->st, c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    return peak;
}

std::optional<Loudness> LoudnessMeter::Measure(const TLargeFile& store, std::uint32_t channels,
                                               std::uint32_t rate, std::uint32_t start,
                                               std::uint32_t end, const std::atomic<bool>& cancel) {
    // Mono, short ranges and single-core machines take one meter on this thread.
    if (channels != 2 || end - start < SplitFrames || std::thread::hardware_concurrency() < 2) {
        LoudnessMeter meter(channels, rate);
        if (!ReadBlocks(store, channels, start, end, cancel,
                        [&](const std::int16_t* b, std::uint32_t n) { meter.Add(b, n); }))
            return std::nullopt;
        return meter.Result();
    }
    // Stereo on two cores. The integrated loudness and each channel's true peak are measured
    // apart from each other by libebur128 (the oversampling for the true peak is most of the
    // work), so three meters give exactly what one gives: this thread measures the loudness and
    // the left channel's peak, a second thread the right channel's peak. Both read the store
    // while the caller holds its lock.
    LoudnessMeter loudness(2, rate, EBUR128_MODE_I);
    LoudnessMeter leftPeak(1, rate, EBUR128_MODE_TRUE_PEAK);
    LoudnessMeter rightPeak(1, rate, EBUR128_MODE_TRUE_PEAK);
    std::exception_ptr rightFailure;
    // Written only by the second thread and read only after the join, which orders the write
    // before the read.
    bool rightDone = false;
    {
        // If the left-side read throws, this jthread's destructor joins it while unwinding, so the
        // thread never outlives the meters it uses.
        std::jthread right([&] {
            try {
                std::vector<std::int16_t> mono;
                rightDone = ReadBlocks(store, 2, start, end, cancel,
                                       [&](const std::int16_t* b, std::uint32_t n) {
                                           TakeChannel(b, n, 1, mono);
                                           rightPeak.Add(mono.data(), n);
                                       });
            } catch (...) {
                // An exception leaving a thread function would end the program; it is kept here
                // and rethrown on the caller's thread after the join.
                rightFailure = std::current_exception();
            }
        });
        std::vector<std::int16_t> mono;
        const bool leftDone =
            ReadBlocks(store, 2, start, end, cancel, [&](const std::int16_t* b, std::uint32_t n) {
                loudness.Add(b, n);
                TakeChannel(b, n, 0, mono);
                leftPeak.Add(mono.data(), n);
            });
        right.join();
        if (rightFailure) std::rethrow_exception(rightFailure);
        // A cancel seen by either side returns nothing, as the single-meter path does.
        if (!leftDone || !rightDone) return std::nullopt;
    }
    Loudness result = loudness.Result();
    const double peak = std::max(leftPeak.PeakAmplitude(), rightPeak.PeakAmplitude());
    // The loudness meter has no true-peak mode, so its result's peak is replaced by the larger of
    // the two mono meters' peaks.
    result.truePeak = peak > 0 ? 20 * std::log10(peak) : kMinusInfinity;
    return result;
}

LoudnessGain GainToLoudness(const Loudness& measured, double targetLufs, double ceilingDbtp) {
    LoudnessGain g;
    // Unmeasurable audio keeps the default gain of 0 dB, not limited.
    if (!std::isfinite(measured.integrated) || !std::isfinite(measured.truePeak)) return g;
    g.gainDb = targetLufs - measured.integrated;
    const double room = ceilingDbtp - measured.truePeak;
    // Example: integrated -20 and target -14 ask for +6 dB; a true peak of -3 under a ceiling of
    // -1 leaves 2 dB of room, so the gain is cut to 2 and limited is set.
    if (g.gainDb > room) {
        g.gainDb = room;
        g.limited = true;
    }
    return g;
}

}  // namespace kestrune
