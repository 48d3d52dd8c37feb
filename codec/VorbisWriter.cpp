#include "codec/VorbisWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace kestrune {

namespace {

constexpr EncodedFile::Messages VorbisMessages{
    .open = "Unable to open the Vorbis encoder",
    .create = "Unable to create Ogg file",
    .write = "Could not write the Ogg file: ",
    .encode = "Could not encode the Ogg file: ",
};

}  // namespace

// libvorbis (FFmpeg's own Vorbis encoder is experimental and has no quality scale), for one or
// two channels of planar float samples.
VorbisWriter::VorbisWriter(const std::string& path, int channels, const AudioTags& tags)
    : PlanarFrameWriter("libvorbis", AV_SAMPLE_FMT_FLTP, channels, VorbisMessages) {
    AVCodecContext* c = Encoder();
    c->sample_rate = SampleRate;
    c->time_base = AVRational{1, SampleRate};
    av_channel_layout_default(&c->ch_layout, channels);
    // The quality scale in place of a bit rate: libvorbis reads global_quality / FF_QP2LAMBDA.
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->global_quality = Quality * FF_QP2LAMBDA;
    Start("ogg", path, tags);
}

}  // namespace kestrune
