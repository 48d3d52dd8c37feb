/*
 * Gathers interleaved 16-bit samples into one encoder frame's worth of bytes, then splits them by
 * channel into the planes of the EncodedFile's writable frame, as int16 or as floats scaled by
 * 1/32768, and hands that frame to the encoder. A derived constructor must configure Encoder() and
 * then call Start before any write, since Start sizes pending_ from the encoder's frame length.
 * Failures while writing or finishing are passed to file_.Fail rather than thrown, and
 * WriteSamples and Finish both begin with RaiseIfFailed.
 */
#include "codec/PlanarFrameWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kestrune {

namespace {

bool Offers(const AVCodec* codec, AVSampleFormat format) {
    // A codec that publishes no sample_fmts list is treated as not offering the format.
    if (!codec->sample_fmts) return false;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

const AVCodec* FindEncoder(const char* name, AVSampleFormat format, int channels,
                           const char* openError) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    // A channel count other than 1 or 2 fails here with the same message as a missing encoder.
    if (!codec || (channels != 1 && channels != 2) || !Offers(codec, format))
        throw std::runtime_error(openError);
    return codec;
}

}  // namespace

PlanarFrameWriter::PlanarFrameWriter(const char* name, int format, int channels,
                                     const EncodedFile::Messages& messages)
    : channels_(channels),
      openError_(messages.open),
      floatPlanes_(format == AV_SAMPLE_FMT_FLTP),
      file_(FindEncoder(name, static_cast<AVSampleFormat>(format), channels, messages.open),
            messages) {
    Encoder()->sample_fmt = static_cast<AVSampleFormat>(format);
}

void PlanarFrameWriter::Start(const char* muxer, const std::string& path, const AudioTags& tags) {
    AVCodecContext* c = Encoder();
    // Without a positive frame_size pending_ could not be sized, so that also counts as a refusal
    // to open.
    if (avcodec_open2(c, c->codec, nullptr) < 0 || c->frame_size <= 0)
        throw std::runtime_error(openError_);
    frameLength_ = c->frame_size;
    // pending_ holds frame_size × channels samples; for example 1152 × 2 = 2304 int16 values, or
    // 4608 bytes.
    pending_.resize(static_cast<std::size_t>(frameLength_ * channels_));
    file_.Open(muxer, path, {}, tags);
}

PlanarFrameWriter::~PlanarFrameWriter() {
    // A file that is already closed, or was never opened, has nothing to finish.
    if (!file_.IsOpen()) return;
    try {
        Finish();
    } catch (...) {
        // Finish has removed the broken file; a destructor has no one to tell.
    }
}

void PlanarFrameWriter::WriteSamples(const std::int16_t* samples, std::uint32_t bytes) {
    file_.RaiseIfFailed();
    if (!file_.IsOpen() || bytes == 0) return;
    try {
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        auto* buffer = reinterpret_cast<std::uint8_t*>(pending_.data());
        // pending_ holds int16 values, so its byte size is twice its sample count; fill_ counts
        // bytes, so a sample split across two calls is completed byte by byte.
        const auto frameBytes = static_cast<std::uint32_t>(pending_.size() * 2);
        while (bytes > 0) {
            // Copies only what fits in the rest of the frame: 5000 bytes into an empty 4608-byte
            // frame fill it and encode it, then 392 bytes wait for the next call.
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

void PlanarFrameWriter::Finish() {
    file_.RaiseIfFailed();
    if (!file_.IsOpen()) return;
    try {
        if (fill_ > 0) {
            const auto bytesPerFrame = static_cast<std::uint32_t>(2 * channels_);
            const auto frameBytes = static_cast<std::uint32_t>(pending_.size() * 2);
            std::memset(reinterpret_cast<std::uint8_t*>(pending_.data()) + fill_, 0,
                        frameBytes - fill_);
            // Rounds the held bytes up to whole sample frames: 10 bytes in stereo (4 bytes a
            // frame) give 3 frames, and the zeros set above fill the rest of the buffer.
            EncodePending(static_cast<int>((fill_ + bytesPerFrame - 1) / bytesPerFrame));
            fill_ = 0;
        }
        // Close comes only after the last partial frame has gone to the encoder.
        file_.Close();
    } catch (const std::exception& e) {
        file_.Fail(e.what());
    }
}

void PlanarFrameWriter::EncodePending(int frames) {
    AVFrame* f = file_.WritableFrame();
    for (int ch = 0; ch < channels_; ++ch) {
        if (floatPlanes_) {
            constexpr float scale = 1.0f / 32768.0f;
            auto* out = reinterpret_cast<float*>(f->data[ch]);
            // Sample i of channel ch sits at i × channels_ + ch; in stereo, i = 3 and ch = 1 give
            // index 7. The whole frameLength_ is always copied, padding included, and `frames` is
            // passed on separately.
            for (int i = 0; i < frameLength_; ++i) out[i] = pending_[i * channels_ + ch] * scale;
        } else {
            auto* out = reinterpret_cast<std::int16_t*>(f->data[ch]);
            for (int i = 0; i < frameLength_; ++i) out[i] = pending_[i * channels_ + ch];
        }
    }
    file_.EncodeFrame(frames);
}

}  // namespace kestrune
