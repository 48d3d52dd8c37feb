#pragma once

// A decode-only mixer: 32-bit float at 44100 Hz with one or two interleaved channels, fed by one
// TSourceStream (or one TSegmentStream). libswresample converts the decoded frames in one pass: to
// float, resampled with the SoX engine at high quality when the rate is not 44100 Hz, and
// down-mixed with the standard matrix when the source has more channels than the mixer (normalised
// so that a full-scale source cannot clip). It converts in steps of a bounded number of frames,
// so its memory does not grow with the ratio of the rates or the length of a decoded frame.
//
// Threads: one thread at a time, the same one that uses the source.

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/SoxResampler.h"
#include "codec/TFrameSource.h"

namespace kestrune {

class TMixerStream {
  public:
    static constexpr int Rate = 44100;

    // `channels` is 1 or 2. The mixer only uses `source`, which must outlive it; once everything
    // decoded from it has been delivered, the mixer releases it (TFrameSource::Release).
    TMixerStream(TFrameSource& source, int channels);
    ~TMixerStream();
    TMixerStream(const TMixerStream&) = delete;
    TMixerStream& operator=(const TMixerStream&) = delete;

    int Channels() const noexcept { return channels; }

    // Fills `buffer` with up to `bytes` bytes of interleaved float samples, rounded down to
    // whole frames. Returns the bytes delivered: the full request while the source lasts, fewer
    // at its end, and −1 once everything has been delivered (or the source's format cannot be
    // converted).
    int GetData(float* buffer, int bytes);

  private:
    struct InputFormat;

    // Converts the next step of the source (or, at the end, of the resampler's tail) into
    // `pending`. False once nothing more can come.
    bool Refill();
    bool Configure(const struct AVFrame& frame);
    // One step of the current frame: what the converter holds, else more of the frame's input.
    void ConvertStep();
    // One step of the converter's tail; once it gives nothing, the converter goes.
    void DrainStep();
    // Gives `pending` room for `frames` frames and makes it the store of the pending frames.
    void Reserve(std::size_t frames);

    TFrameSource& source;
    int channels;
    SwrContextPtr swr;
    std::unique_ptr<InputFormat> input;  // the format being converted (no `swr`: none needed)
    std::vector<float> pending;          // converted frames, at most a step's worth
    std::vector<const std::uint8_t*> inPlanes;  // the input of a step, per plane
    const struct AVFrame* frame = nullptr;      // the source's frame being converted
    int frameUsed = 0;                          // its frames given to the converter
    bool draining = false;                      // the converter's tail is being taken
    bool sourceEnded = false;
    // The frames not yet delivered: in `pending`, or in the source's current frame when it
    // needs no conversion. pendingRead of pendingFrames are delivered.
    const float* pendingData = nullptr;
    std::size_t pendingFrames = 0;
    std::size_t pendingRead = 0;
    bool finished = false;
};

}  // namespace kestrune
