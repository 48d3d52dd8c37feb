#pragma once

// Perceptual noise substitution in AAC: the decoder fills the bands the encoder marked as noise
// from a random generator whose state runs through the whole stream, so a segment decoded on its
// own gives other noise than one decode from the start, unless no noise band came before it.
// There is no way to read the generator's state, so the probe compares what it does: a few
// packets of noise (made with FFmpeg's own AAC encoder, which substitutes noise by default) are
// decoded once by the decoder in question and once by a fresh one, after the overlap of both has
// been cleared; the same samples mean the same state, which only a decoder that never met a noise
// band has.
//
// Threads: any thread; the probe uses only the decoder it is given and objects of its own.

#include <memory>
#include <vector>

struct AVCodecContext;
struct AVPacket;

namespace kestrune {

class AacNoiseProbe {
  public:
    // For AAC-LC at 44100 Hz with `channels` (1 or 2) channels. Usable() is false when the
    // encoder or decoder cannot be set up, or when the noise packets turn out not to depend on
    // the generator's state (then nothing can be told).
    explicit AacNoiseProbe(int channels);
    ~AacNoiseProbe();
    AacNoiseProbe(const AacNoiseProbe&) = delete;
    AacNoiseProbe& operator=(const AacNoiseProbe&) = delete;

    bool Usable() const noexcept { return usable; }

    // True when `decoder` (an open AAC decoder of the same channel count) draws the same noise as
    // a fresh decoder: it has decoded no noise band since it was opened. Clears the decoder's
    // state and feeds it packets of its own, so the decoder is of no further use for its stream.
    bool Untouched(AVCodecContext& decoder) const;

  private:
    struct PacketDeleter {
        void operator()(AVPacket* p) const noexcept;
    };
    std::vector<float> Decode(AVCodecContext& decoder) const;

    int channels;
    bool usable = false;
    std::vector<std::unique_ptr<AVPacket, PacketDeleter>> packets;
    std::vector<float> fresh;  // what a fresh decoder makes of them
};

}  // namespace kestrune
