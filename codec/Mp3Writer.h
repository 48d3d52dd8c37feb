#pragma once

#include <cstdint>
#include <string>

#include "codec/AudioTags.h"
#include "codec/PlanarFrameWriter.h"

namespace kestrune {

// Writes an MP3 file: libavcodec's `libmp3lame` at 192 kbit/s CBR, 44100 Hz, one or two
// channels, through libavformat's mp3 muxer, which puts a Xing/LAME header in front of the
// audio. That header records the encoder delay and the padding, so decoders that read it give
// back exactly the samples written.
//
// Errors: "Unable to open the MP3 encoder" or "Unable to create MP3 file" on construction (no
// file is left); a failing write reads "Could not write the MP3 file: " + the system's text.
// See TSampleWriter and PlanarFrameWriter.
//
// Not thread-safe: used by one thread.
class Mp3Writer final : public PlanarFrameWriter {
  public:
    static constexpr int SampleRate = 44100;
    static constexpr std::int64_t BitRate = 192000;

    // Creates `path` as given (replacing an existing file) with `tags` in an ID3v2 tag;
    // `channels` is 1 or 2.
    Mp3Writer(const std::string& path, int channels, const AudioTags& tags = {});
};

}  // namespace kestrune
