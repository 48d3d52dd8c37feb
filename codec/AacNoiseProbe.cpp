/*
 * Encodes a few frames of uniform noise with FFmpeg's own AAC encoder and keeps the packets, then
 * decodes them with two fresh decoders to see whether the output depends on the noise generator's
 * state. If it does, the output of one fresh decoder is kept in `fresh`, and Untouched later
 * compares a given decoder's output of the same packets against it. Each early return in the
 * constructor leaves `usable` at its default of false.
 */
#include "codec/AacNoiseProbe.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace kestrune {

namespace {

// Frames of noise encoded; the first decoded frame is not compared (it overlaps with whatever
// came before the probe).
constexpr int NoiseFrames = 6;

struct CodecDeleter {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A decoder set up from the encoder's configuration, as a stream's decoder would be.
CodecPtr OpenDecoder(const AVCodecContext& encoder) {
    // Returns null whenever any step fails; the CodecPtr frees a partly set-up context, including
    // extradata it already owns.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) return nullptr;
    decoder->sample_rate = encoder.sample_rate;
    if (av_channel_layout_copy(&decoder->ch_layout, &encoder.ch_layout) < 0) return nullptr;
    if (encoder.extradata_size > 0) {
        // FFmpeg needs zeroed padding after extradata; the copy is the AudioSpecificConfig that
        // the global-header flag made the encoder produce.
        decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(
            static_cast<std::size_t>(encoder.extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (decoder->extradata == nullptr) return nullptr;
        std::memcpy(decoder->extradata, encoder.extradata,
                    static_cast<std::size_t>(encoder.extradata_size));
        decoder->extradata_size = encoder.extradata_size;
    }
    decoder->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

}  // namespace

void AacNoiseProbe::PacketDeleter::operator()(AVPacket* p) const noexcept {
    av_packet_free(&p);
}

AacNoiseProbe::AacNoiseProbe(int channels) : channels(channels) {
    // FFmpeg's own encoder, which substitutes noise unless told not to.
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return;
    CodecPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) return;
    encoder->sample_rate = 44100;
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // For example, 96000 bit/s for two channels.
    encoder->bit_rate = 48000 * channels;
    encoder->profile = FF_PROFILE_AAC_LOW;
    // Makes the encoder put its configuration in extradata, which OpenDecoder copies.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    encoder->thread_count = 1;
    // Turns perceptual noise substitution on, so the packets carry noise bands.
    av_opt_set_int(encoder.get(), "aac_pns", 1, AV_OPT_SEARCH_CHILDREN);
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0 || encoder->frame_size <= 0) return;

    FramePtr frame(av_frame_alloc());
    if (!frame) return;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 44100;
    frame->nb_samples = encoder->frame_size;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return;

    // Takes packets until the encoder wants more input, is drained, or fails. Each packet is a
    // fresh allocation because it is kept in `packets`.
    auto collect = [this, &encoder] {
        for (;;) {
            std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
            if (!packet || avcodec_receive_packet(encoder.get(), packet.get()) < 0) return;
            packets.push_back(std::move(packet));
        }
    };
    // A linear congruential generator. The top 24 bits of each step, divided by 2^24, give [0, 1),
    // and the shift by 0.5 gives samples in [-0.5, 0.5).
    std::uint32_t noise = 0x2545F491u;
    for (int f = 0; f < NoiseFrames; ++f) {
        if (av_frame_make_writable(frame.get()) < 0) return;
        for (int c = 0; c < channels; ++c) {
            auto* samples = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                noise = noise * 1664525u + 1013904223u;
                samples[i] = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            }
        }
        // Times frames in sample frames: frame 2 of 1024 samples gets pts 2048.
        frame->pts = static_cast<std::int64_t>(f) * frame->nb_samples;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0) return;
        collect();
    }
    // A null frame drains the encoder so its delayed packets come out too.
    avcodec_send_frame(encoder.get(), nullptr);
    collect();
    // With fewer than three packets, usable stays false.
    if (packets.size() < 3) return;

    const CodecPtr first = OpenDecoder(*encoder);
    // The first decode moves this decoder's generator on, so its second decode shows whether the
    // noise follows the generator's state.
    const CodecPtr moved = OpenDecoder(*encoder);
    if (!first || !moved) return;
    fresh = Decode(*first);
    // The probe tells only if the noise depends on the generator: a decoder whose generator has
    // moved on (it has decoded the noise once) must give other samples.
    Decode(*moved);
    usable = !fresh.empty() && Decode(*moved) != fresh;
}

AacNoiseProbe::~AacNoiseProbe() = default;

bool AacNoiseProbe::Untouched(AVCodecContext& decoder) const {
    // Decode uses the probe's own channel count to split frames, so a decoder of another channel
    // count is refused before it is fed.
    return usable && decoder.ch_layout.nb_channels == channels && Decode(decoder) == fresh;
}

std::vector<float> AacNoiseProbe::Decode(AVCodecContext& decoder) const {
    // Clears the overlap with what came before; the generator is left as it is.
    avcodec_flush_buffers(&decoder);
    FramePtr frame(av_frame_alloc());
    std::vector<float> out;
    if (!frame) return out;
    bool first = true;
    for (const auto& packet : packets) {
        // A refused packet gives an empty result, which never equals the non-empty `fresh`.
        if (avcodec_send_packet(&decoder, packet.get()) < 0) return {};
        while (avcodec_receive_frame(&decoder, frame.get()) == 0) {
            const auto format = static_cast<AVSampleFormat>(frame->format);
            // The first decoded frame is dropped, as are frames in formats other than 32-bit
            // float.
            if (!first && (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP)) {
                // Planar output has one plane per channel with nb_samples floats each; interleaved
                // output is one plane. For example, stereo interleaved with 1024 samples gives one
                // plane of 2048 floats.
                const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
                const std::size_t perPlane =
                    static_cast<std::size_t>(frame->nb_samples) * (channels / planes);
                for (int p = 0; p < planes; ++p) {
                    const auto* s = reinterpret_cast<const float*>(frame->extended_data[p]);
                    out.insert(out.end(), s, s + perPlane);
                }
            }
            first = false;
            av_frame_unref(frame.get());
        }
    }
    return out;
}

}  // namespace kestrune
