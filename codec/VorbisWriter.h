#pragma once

#include <cstdint>
#include <string>

#include "codec/AudioTags.h"
#include "codec/PlanarFrameWriter.h"

namespace kestrune {

// Writes an Ogg Vorbis file, the ringtone format of Android phones: libavcodec's `libvorbis` at
// quality 6 (variable bit rate, about 192 kbit/s for stereo music), 44100 Hz, one or two
// channels, through libavformat's ogg muxer; the tags become Vorbis comments.
//
// Errors: "Unable to open the Vorbis encoder" or "Unable to create Ogg file" on construction (no
// file is left); a failing write reads "Could not write the Ogg file: " + the system's text.
// See TSampleWriter and PlanarFrameWriter.
//
// Not thread-safe: used by one thread.
class VorbisWriter final : public PlanarFrameWriter {
  public:
    static constexpr int SampleRate = 44100;
    static constexpr int Quality = 6;  // libvorbis's scale, −1 to 10

    // Creates `path` as given (replacing an existing file) with `tags` as Vorbis comments;
    // `channels` is 1 or 2.
    VorbisWriter(const std::string& path, int channels, const AudioTags& tags = {});
};

}  // namespace kestrune
