#include "codec/TMixerStream.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace kestrune {

namespace {

// The most frames one conversion step makes: the converter gets input a little at a time and
// gives its output a block at a time, so that memory stays within a few blocks whatever the ratio
// of the rates (a 1 Hz source makes 44100 frames of each of its own).
constexpr int BlockFrames = 16384;

struct ChannelLayout {
    AVChannelLayout value{};
    ChannelLayout() = default;
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&value); }
};

}  // namespace

struct TMixerStream::InputFormat {
    int format = -1;
    int rate = 0;
    ChannelLayout layout;
    int step = 1;                 // input frames given to the converter at a time
    std::size_t frameStride = 0;  // bytes from one input frame to the next in a plane

    bool Matches(const AVFrame& frame) const {
        return frame.format == format && frame.sample_rate == rate &&
               av_channel_layout_compare(&frame.ch_layout, &layout.value) == 0;
    }
};

TMixerStream::TMixerStream(TFrameSource& source, int channels)
    : source(source), channels(std::clamp(channels, 1, 2)) {}

TMixerStream::~TMixerStream() = default;

int TMixerStream::GetData(float* buffer, int bytes) {
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels);
    const std::size_t wanted = bytes > 0 ? static_cast<std::size_t>(bytes) / frameBytes : 0;
    std::size_t delivered = 0;
    while (delivered < wanted) {
        if (pendingRead < pendingFrames) {
            const std::size_t n = std::min(wanted - delivered, pendingFrames - pendingRead);
            std::copy_n(pendingData + pendingRead * channels, n * channels,
                        buffer + delivered * channels);
            pendingRead += n;
            delivered += n;
            continue;
        }
        pendingRead = pendingFrames = 0;
        pendingData = pending.data();
        if (!Refill()) break;
    }
    const bool exhausted = finished && pendingRead == pendingFrames;
    if (exhausted && source.IsActive()) source.Release();
    if (delivered == 0 && exhausted) return -1;
    return static_cast<int>(delivered * frameBytes);
}

bool TMixerStream::Refill() {
    while (pendingFrames == 0 && !finished) {
        if (draining) {
            DrainStep();
            continue;
        }
        if (frame == nullptr) {
            if (sourceEnded) {
                finished = true;
                break;
            }
            frame = source.NextFrame();
            frameUsed = 0;
            if (frame == nullptr) {
                // The converter's tail, then the end.
                sourceEnded = true;
                input.reset();
                draining = swr != nullptr;
                continue;
            }
        }
        if (!input || !input->Matches(*frame)) {
            if (swr) {
                // A new format midway: the old one's tail first, then a converter for the new one.
                input.reset();
                draining = true;
                continue;
            }
            if (!Configure(*frame)) {
                finished = true;
                break;
            }
        }
        if (swr) {
            ConvertStep();
        } else {
            // Already what the mixer delivers: served from the frame itself, which stays valid
            // until the next NextFrame (asked for only once these frames are delivered).
            pendingData = reinterpret_cast<const float*>(frame->data[0]);
            pendingFrames = static_cast<std::size_t>(frame->nb_samples);
            frame = nullptr;
        }
    }
    return pendingFrames > 0;
}

void TMixerStream::Reserve(std::size_t frames) {
    if (pending.size() < frames * channels) pending.resize(frames * channels);
    pendingData = pending.data();
}

bool TMixerStream::Configure(const AVFrame& frame) {
    const int inChannels = frame.ch_layout.nb_channels;
    if (frame.format < 0 || frame.sample_rate <= 0 || inChannels <= 0) return false;

    auto format = std::make_unique<InputFormat>();
    format->format = frame.format;
    format->rate = frame.sample_rate;
    const auto sampleFormat = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(sampleFormat) != 0;
    format->frameStride = static_cast<std::size_t>(av_get_bytes_per_sample(sampleFormat)) *
                          static_cast<std::size_t>(planar ? 1 : inChannels);
    format->step = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{BlockFrames} / 2 * frame.sample_rate / Rate, 1, BlockFrames));
    if (av_channel_layout_copy(&format->layout.value, &frame.ch_layout) < 0) return false;

    // Without named channels the down-mix has nothing to go by: take the usual layout for the
    // count (5.1 for six channels).
    ChannelLayout in;
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in.value, inChannels);
    else if (av_channel_layout_copy(&in.value, &frame.ch_layout) < 0)
        return false;
    ChannelLayout out;
    av_channel_layout_default(&out.value, channels);

    if (frame.format == AV_SAMPLE_FMT_FLT && frame.sample_rate == Rate &&
        av_channel_layout_compare(&in.value, &out.value) == 0) {
        input = std::move(format);  // nothing to convert
        return true;
    }

    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &out.value, AV_SAMPLE_FMT_FLT, Rate, &in.value,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                            nullptr) < 0)
        return false;
    SwrContextPtr context(raw);
    av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
    if (!InitSoxResampler(raw)) return false;
    swr = std::move(context);
    input = std::move(format);
    inPlanes.assign(planar ? static_cast<std::size_t>(inChannels) : 1, nullptr);
    return true;
}

void TMixerStream::ConvertStep() {
    Reserve(BlockFrames);
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(pending.data())};
    // What the converter holds from earlier input comes out first, a block at a time, so that it
    // never holds more than one step's input.
    int got = swr_convert(swr.get(), out, BlockFrames,
                          const_cast<const std::uint8_t**>(frame->extended_data), 0);
    if (got == 0 && frameUsed < frame->nb_samples) {
        // Then fresh input: as much as gives about half a block (at least one frame, which is a
        // bounded number of converted frames whatever the rate).
        const int n = std::min(input->step, frame->nb_samples - frameUsed);
        const std::size_t offset = static_cast<std::size_t>(frameUsed) * input->frameStride;
        for (std::size_t p = 0; p < inPlanes.size(); ++p)
            inPlanes[p] = frame->extended_data[p] + offset;
        got = swr_convert(swr.get(), out, BlockFrames, inPlanes.data(), n);
        frameUsed += n;
    }
    if (got > 0) {
        pendingFrames = static_cast<std::size_t>(got);
    } else if (got < 0 || frameUsed >= frame->nb_samples) {
        // The frame is all with the converter (or the converter refused it: dropped); what the
        // converter still holds comes out before the next frame's input, or with the tail.
        frame = nullptr;
    }
}

void TMixerStream::DrainStep() {
    Reserve(BlockFrames);
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(pending.data())};
    const int got = swr ? swr_convert(swr.get(), out, BlockFrames, nullptr, 0) : 0;
    if (got > 0) {
        pendingFrames = static_cast<std::size_t>(got);
        return;
    }
    swr.reset();
    draining = false;
}

}  // namespace kestrune
