#include "codec/Mp3Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace kestrune {

namespace {

constexpr EncodedFile::Messages Mp3Messages{
    .open = "Unable to open the MP3 encoder",
    .create = "Unable to create MP3 file",
    .write = "Could not write the MP3 file: ",
    .encode = "Could not encode the MP3 file: ",
};

}  // namespace

// libmp3lame, for one or two channels of planar 16-bit samples.
Mp3Writer::Mp3Writer(const std::string& path, int channels, const AudioTags& tags)
    : PlanarFrameWriter("libmp3lame", AV_SAMPLE_FMT_S16P, channels, Mp3Messages) {
    AVCodecContext* c = Encoder();
    c->sample_rate = SampleRate;
    c->time_base = AVRational{1, SampleRate};
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = BitRate;  // constant bit rate: no quality scale, no "abr"
    Start("mp3", path, tags);
}

}  // namespace kestrune
