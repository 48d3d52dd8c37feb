#include "codec/VorbisWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace kestrune {

namespace {

constexpr const char* OpenError = "Unable to open the Vorbis encoder";

constexpr EncodedFile::Messages VorbisMessages{
    .open = OpenError,
    .create = "Unable to create Ogg file",
    .write = "Could not write the Ogg file: ",
    .encode = "Could not encode the Ogg file: ",
};

bool Offers(const AVCodec* codec, AVSampleFormat format) {
    if (!codec->sample_fmts) return false;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// libvorbis (FFmpeg's own Vorbis encoder is experimental and has no quality scale), for one or
// two channels of planar float samples.
const AVCodec* FindEncoder(int channels) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
    if (!codec || (channels != 1 && channels != 2) || !Offers(codec, AV_SAMPLE_FMT_FLTP))
        throw std::runtime_error(OpenError);
    return codec;
}

}  // namespace

VorbisWriter::VorbisWriter(const std::string& path, int channels, const AudioTags& tags)
    : channels_(channels), file_(FindEncoder(channels), VorbisMessages) {
    AVCodecContext* c = file_.Encoder();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = SampleRate;
    c->time_base = AVRational{1, SampleRate};
    av_channel_layout_default(&c->ch_layout, channels);
    // The quality scale in place of a bit rate: libvorbis reads global_quality / FF_QP2LAMBDA.
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->global_quality = Quality * FF_QP2LAMBDA;
    if (avcodec_open2(c, c->codec, nullptr) < 0 || c->frame_size <= 0)
        throw std::runtime_error(OpenError);
    frameLength_ = c->frame_size;
    pending_.resize(static_cast<std::size_t>(frameLength_ * channels));

    file_.Open("ogg", path, {}, tags);
}

VorbisWriter::~VorbisWriter() {
    if (!file_.IsOpen()) return;
    try {
        Finish();
    } catch (...) {
        // Finish has removed the broken file; a destructor has no one to tell.
    }
}

void VorbisWriter::WriteSamples(const std::int16_t* samples, std::uint32_t bytes) {
    file_.RaiseIfFailed();
    if (!file_.IsOpen() || bytes == 0) return;
    try {
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        auto* buffer = reinterpret_cast<std::uint8_t*>(pending_.data());
        const auto frameBytes = static_cast<std::uint32_t>(pending_.size() * 2);
        while (bytes > 0) {
            const std::uint32_t n = std::min(bytes, frameBytes - fill_);
            std::memcpy(buffer + fill_, in, n);
            in += n;
            bytes -= n;
            fill_ += n;
            if (fill_ == frameBytes) {
                EncodePending(frameLength_);
                fill_ = 0;
            }
        }
    } catch (const std::exception& e) {
        file_.Fail(e.what());
    }
}

void VorbisWriter::Finish() {
    file_.RaiseIfFailed();
    if (!file_.IsOpen()) return;
    try {
        if (fill_ > 0) {
            const auto bytesPerFrame = static_cast<std::uint32_t>(2 * channels_);
            const auto frameBytes = static_cast<std::uint32_t>(pending_.size() * 2);
            std::memset(reinterpret_cast<std::uint8_t*>(pending_.data()) + fill_, 0,
                        frameBytes - fill_);
            EncodePending(static_cast<int>((fill_ + bytesPerFrame - 1) / bytesPerFrame));
            fill_ = 0;
        }
        file_.Close();
    } catch (const std::exception& e) {
        file_.Fail(e.what());
    }
}

void VorbisWriter::EncodePending(int frames) {
    constexpr float scale = 1.0f / 32768.0f;
    AVFrame* f = file_.WritableFrame();
    for (int ch = 0; ch < channels_; ++ch) {
        auto* out = reinterpret_cast<float*>(f->data[ch]);
        for (int i = 0; i < frameLength_; ++i) out[i] = pending_[i * channels_ + ch] * scale;
    }
    file_.EncodeFrame(frames);
}

}  // namespace kestrune
