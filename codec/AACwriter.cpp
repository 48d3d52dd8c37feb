/*
 * AACwriter encodes interleaved 16-bit PCM as AAC-LC into an MP4 file of the "ipod" format through
 * an EncodedFile. The constructor picks an encoder, sets its profile, rate, channel layout, sample
 * format, bitrate, global header and quality, opens it and then opens the file with the tags.
 * WriteSamples collects bytes in input_ and encodes each whole encoder frame as soon as it is
 * complete; Finish zero-pads the last partial frame, encodes it and closes the file. The
 * destructor calls Finish when the file is still open, and failures inside either call are passed
 * to file_.Fail.
 */
#include "codec/AACwriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kestrune {

namespace {

// The texts EncodedFile uses for its errors while opening, writing and encoding.
constexpr EncodedFile::Messages AacMessages{
    .open = "Unable to AAC open encoder",
    .create = "Unable to create M4R file",
    .write = "Could not write the ringtone file: ",
    .encode = "Could not encode the ringtone: ",
};

// libfdk_aac when the FFmpeg build has it, else the native encoder; null when neither is there.
const AVCodec* FindEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libfdk_aac");
    return codec ? codec : avcodec_find_encoder_by_name("aac");
}

bool SupportsRate(const AVCodec* codec, int rate) {
    // A codec that lists no rates is taken to accept any rate.
    if (!codec->supported_samplerates) return true;
    // The list ends with a 0 entry.
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (*r == rate) return true;
    return false;
}

bool SupportsLayout(const AVCodec* codec, const AVChannelLayout& layout) {
    if (!codec->ch_layouts) return true;
    // The list ends with an entry that has no channels.
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
        if (av_channel_layout_compare(l, &layout) == 0) return true;
    return false;
}

// The encoder's input format that the interleaved 16-bit samples are converted to: the first
// one the encoder offers among those the conversion handles.
AVSampleFormat PickSampleFormat(const AVCodec* codec) {
    // A codec that lists no formats is given interleaved 16-bit input unchanged.
    if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        switch (*f) {
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                return *f;
            default:
                break;
        }
    }
    // None of the four formats Convert handles: the constructor then throws.
    return AV_SAMPLE_FMT_NONE;
}

// Converts `frames` interleaved sample frames of `channels` channels into `frame`'s buffers.
void Convert(const std::int16_t* in, int frames, int channels, AVFrame* frame) {
    // Maps the 16-bit range onto -1.0 to just under 1.0: -32768 becomes -1.0 and 16384 becomes
    // 0.5.
    constexpr float scale = 1.0f / 32768.0f;
    switch (static_cast<AVSampleFormat>(frame->format)) {
        case AV_SAMPLE_FMT_FLTP:
            // Only one or two channels get past the constructor, so the non-stereo branch is mono,
            // whose single plane is a plain copy.
            if (channels == 2) {
                auto* l = reinterpret_cast<float*>(frame->data[0]);
                auto* r = reinterpret_cast<float*>(frame->data[1]);
                for (int i = 0; i < frames; ++i) {
                    l[i] = in[2 * i] * scale;
                    r[i] = in[2 * i + 1] * scale;
                }
            } else {
                auto* m = reinterpret_cast<float*>(frame->data[0]);
                for (int i = 0; i < frames; ++i) m[i] = in[i] * scale;
            }
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* out = reinterpret_cast<float*>(frame->data[0]);
            for (int i = 0; i < frames * channels; ++i) out[i] = in[i] * scale;
            break;
        }
        case AV_SAMPLE_FMT_S16:
            std::memcpy(frame->data[0], in, sizeof(std::int16_t) * frames * channels);
            break;
        case AV_SAMPLE_FMT_S16P:
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<std::int16_t*>(frame->data[c]);
                // Deinterleaves into one plane per channel: sample i of channel c comes from in[i
                // * channels + c].
                for (int i = 0; i < frames; ++i) out[i] = in[i * channels + c];
            }
            break;
        default:
            break;
    }
}

}  // namespace

AACwriter::AACwriter(const std::string& path, int channels, const AudioTags& tags)
    : channels_(channels), file_(FindEncoder(), AacMessages) {
    // input_ holds BufferBytes bytes as 16-bit samples: one or more encoder frames plus the
    // partial frame carried over between calls.
    input_.resize(BufferBytes / sizeof(std::int16_t));

    AVCodecContext* c = file_.Encoder();
    const AVCodec* codec = c->codec;
    encoderName_ = codec->name;

    if (av_opt_set_int(c, "profile", FF_PROFILE_AAC_LOW, 0) < 0)
        throw std::runtime_error("Unable to set the AOT");

    // The rate is checked against the codec's list first, since setting the option alone may
    // succeed for a rate the encoder refuses.
    if (!SupportsRate(codec, SampleRate) || av_opt_set_int(c, "ar", SampleRate, 0) < 0)
        throw std::runtime_error("Unable to set the sample rate");
    c->time_base = AVRational{1, SampleRate};

    AVChannelLayout layout{};
    // Only mono and stereo get a default layout; any other channel count leaves nb_channels at 0
    // and throws just below.
    if (channels == 1 || channels == 2) av_channel_layout_default(&layout, channels);
    if (layout.nb_channels == 0 || !SupportsLayout(codec, layout) ||
        av_opt_set_chlayout(c, "ch_layout", &layout, 0) < 0)
        throw std::runtime_error("Unable to set the channel mode");

    // The input is interleaved in WAV channel order; it is converted frame by frame into the
    // encoder's own layout.
    c->sample_fmt = PickSampleFormat(codec);
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE)
        throw std::runtime_error("Unable to set the wav channel order");

    if (av_opt_set_int(c, "b", BitRate, 0) < 0)
        throw std::runtime_error("Unable to set the bitrate");

    // Raw AAC frames, with the AudioSpecificConfig given once to the container.
    if (av_opt_set(c, "flags", "+global_header", 0) < 0)
        throw std::runtime_error("Unable to set the ADTS transmux");

    // The encoder's most thorough quantisation search: fdk's afterburner, the native encoder's
    // two-loop coder.
    const int quality = std::strcmp(codec->name, "libfdk_aac") == 0
                            ? av_opt_set_int(c->priv_data, "afterburner", 1, 0)
                            : av_opt_set(c->priv_data, "aac_coder", "twoloop", 0);
    if (quality < 0) throw std::runtime_error("Unable to set the afterburner mode");

    if (avcodec_open2(c, codec, nullptr) < 0)
        throw std::runtime_error("Unable to initialize the encoder");

    // A whole frame of input must fit in input_, e.g. 1024 frames of stereo need 4096 bytes; the
    // global header must also have produced extradata for the container.
    if (c->frame_size <= 0 || c->frame_size * channels * 2 > static_cast<int>(BufferBytes) ||
        c->extradata_size <= 0)
        throw std::runtime_error("Unable to get the encoder info");
    frameLength_ = c->frame_size;
    // Samples per encoder frame over all channels, e.g. 1024 * 2 = 2048 for stereo.
    frameSamples_ = static_cast<std::uint32_t>(frameLength_ * channels);

    // The initial object descriptor (iods) is left out unless asked for; it carries the audio
    // profile level indication, 0x7F ("no audio capability required").
    file_.Open("ipod", path,
               {{"movie_timescale", MovieTimeScale},
                {"skip_iods", 0},
                {"iods_audio_profile", AudioProfileLevel}},
               tags);
}

AACwriter::~AACwriter() {
    // A writer already finished or never opened has nothing left to flush.
    if (!file_.IsOpen()) return;
    try {
        Finish();
    } catch (...) {
        // Finish has removed the broken file; a destructor has no one to tell.
    }
}

void AACwriter::WriteSamples(const std::int16_t* samples, std::uint32_t bytes) {
    // A failure stored by an earlier call is raised before any new samples are taken.
    file_.RaiseIfFailed();
    if (!file_.IsOpen() || bytes == 0) return;
    try {
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        auto* buffer = reinterpret_cast<std::uint8_t*>(input_.data());
        const std::uint32_t frameBytes = 2 * frameSamples_;
        while (bytes > 0) {
            // fill_ < frameBytes, so every round takes at least BufferBytes - frameBytes bytes.
            const std::uint32_t n = std::min(bytes, BufferBytes - fill_);
            std::memcpy(buffer + fill_, in, n);
            in += n;
            bytes -= n;
            const std::uint32_t total = fill_ + n;
            // Every whole frame in the buffer is encoded from its front; with frameBytes 4096 and
            // total 9000, two frames are encoded, fill_ becomes 808 and bytes 8192 to 8999 move to
            // the front.
            const std::uint32_t frames = total / frameBytes;
            fill_ = total % frameBytes;
            for (std::uint32_t k = 0; k < frames; ++k)
                EncodeFrame(input_.data() + k * frameSamples_, frameLength_);
            std::memmove(buffer, buffer + frames * frameBytes, fill_);
        }
    } catch (const std::exception& e) {
        // Recorded rather than thrown, so the next WriteSamples or Finish raises it.
        file_.Fail(e.what());
    }
}

void AACwriter::Finish() {
    file_.RaiseIfFailed();
    if (!file_.IsOpen()) return;
    try {
        // Only a partial frame is left, because WriteSamples encodes every whole one as soon as it
        // is complete.
        if (fill_ > 0) {
            const std::uint32_t frameBytes = 2 * frameSamples_;
            const std::uint32_t bytesPerFrame = 2 * static_cast<std::uint32_t>(channels_);
            // The rest of the frame is zeroed so the encoder never reads stale samples.
            std::memset(reinterpret_cast<std::uint8_t*>(input_.data()) + fill_, 0,
                        frameBytes - fill_);
            // Frames in the padded frame that carry real audio, rounded up: 808 bytes of stereo at
            // 4 bytes a frame give 202.
            EncodeFrame(input_.data(),
                        static_cast<int>((fill_ + bytesPerFrame - 1) / bytesPerFrame));
            fill_ = 0;
        }
        // Closed only after the last frame has been encoded; on failure Fail records the error
        // instead.
        file_.Close();
    } catch (const std::exception& e) {
        file_.Fail(e.what());
    }
}

void AACwriter::EncodeFrame(const std::int16_t* samples, int frames) {
    // The whole frame is always converted, while `frames` tells EncodedFile how many of its frames
    // are real audio.
    Convert(samples, frameLength_, channels_, file_.WritableFrame());
    file_.EncodeFrame(frames);
}

}  // namespace kestrune
