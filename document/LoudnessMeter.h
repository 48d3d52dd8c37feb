#pragma once

// Loudness by the EBU R128 method (ITU-R BS.1770), measured by libebur128: the integrated
// loudness of a stretch of audio in LUFS (gated, as a broadcaster or a streaming service measures
// it) and its true peak in dBTP (the highest level between samples, found by oversampling).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace kestrune {

class TLargeFile;

struct Loudness {
    // LUFS; minus infinity for audio too short (under 400 ms) or too quiet to be measured.
    double integrated;
    // dBTP; minus infinity for digital silence.
    double truePeak;
};

// One measurement: construct for the audio's shape, Add its frames in order, then read Result.
// Not thread-safe: one thread feeds one meter; meters share nothing, so any thread may own one.
class LoudnessMeter {
  public:
    // Frames added per block by Measure, and how often it looks at its cancel flag (100 ms).
    static constexpr std::uint32_t BlockFrames = 4410;
    // Stereo ranges from this length on are measured on two threads (the same result).
    static constexpr std::uint32_t SplitFrames = 10 * 44100;

    // `channels` 1 or 2 (mono counts as one front channel, as FFmpeg's meter counts it), `rate`
    // in Hz. Raises std::runtime_error when libebur128 refuses the shape or has no memory.
    LoudnessMeter(std::uint32_t channels, std::uint32_t rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Feeds `frames` frames of interleaved 16-bit samples.
    void Add(const std::int16_t* samples, std::uint32_t frames);
    // The loudness of everything added so far.
    Loudness Result() const;

    // Measures frames [start, end) of `store`, a working file of interleaved 16-bit samples with
    // `channels` channels at `rate` Hz, reading it through TLargeFile::readblock so that it may run
    // on a reader thread of its own beside the view and the player (the document's readers hold
    // its StoreLock shared around the call). Looks at `cancel` before each block and returns
    // nothing once it is true. Raises std::out_of_range for frames past the store's end. A stereo
    // range of SplitFrames or more is read by two threads (the caller's and one of its own, ended
    // before it returns), which measure apart what one meter measures together: the result is the
    // same to the bit.
    static std::optional<Loudness> Measure(const TLargeFile& store, std::uint32_t channels,
                                           std::uint32_t rate, std::uint32_t start,
                                           std::uint32_t end, const std::atomic<bool>& cancel);

  private:
    // A meter of libebur128's `mode` (its EBUR128_MODE_… flags).
    LoudnessMeter(std::uint32_t channels, std::uint32_t rate, int mode);
    // The highest true peak of the channels, as an amplitude (1.0 = full scale).
    double PeakAmplitude() const;

    struct State;  // libebur128's state, freed with it
    std::unique_ptr<State> state_;
    std::uint32_t channels_;
};

// The gain, in dB, that brings audio of `measured` loudness to `targetLufs` without its true peak
// passing `ceilingDbtp`; `limited` tells whether the ceiling stopped it short of the target.
// Audio that cannot be measured (silence, under 400 ms) gets no gain.
struct LoudnessGain {
    double gainDb = 0;
    bool limited = false;
};
LoudnessGain GainToLoudness(const Loudness& measured, double targetLufs, double ceilingDbtp);

}  // namespace kestrune
