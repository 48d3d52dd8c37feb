#include "codec/TSegmentStream.h"

#include <vector>

#include "codec/AacNoiseProbe.h"
#include "codec/AudioInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kestrune {

namespace {

// As in TSourceStream: steps in a row that read nothing before the decoder is taken to be stuck.
constexpr int MaxStallsInARow = 1000;

struct PacketDeleter {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace

struct TSegmentStream::Impl {
    std::unique_ptr<AudioInput> input;
    PacketPtr packet;
    FramePtr frame;
    // For AAC ending at a bound: whether its noise generator is still untouched there.
    std::unique_ptr<AacNoiseProbe> noiseProbe;
    // The last packets read before the first one, oldest at leadInNext once the ring is full.
    std::vector<PacketPtr> leadIn;
    std::size_t leadInCount = 0;
    std::size_t leadInNext = 0;
    std::int64_t startAt = 0;
    std::int64_t endAt = -1;
    AVRational timeBase{1, 1};
    int rate = 0;
    std::int64_t packets = 0;      // stream packets read
    std::int64_t elapsed = 0;      // their summed durations, in the stream's time base
    std::int64_t packetStart = 0;  // D of the packet last read, in sample frames
    // Without durations (Monkey's Audio) D comes from the presentation times, counted from the
    // first packet's; after a seek (FLAC), from the stream's start.
    bool byTimes = false;
    bool sought = false;
    std::int64_t firstPts = 0;
    std::int64_t lastPts = 0;
    bool draining = false;
    bool finished = false;  // ended at the bound: nothing more is read

    std::int64_t Frames(std::int64_t ticks) const {
        return av_rescale_q(ticks, timeBase, AVRational{1, rate});
    }

    // FLAC frames decode on their own and carry their first sample's number, which the demuxer
    // gives as the presentation time: rather than demuxing everything before it, the segment
    // starts at the frame at or before its start. False when the demuxer cannot seek there.
    bool Seek() {
        const AVStream& stream = *input->format->streams[input->streamIndex];
        firstPts = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
        const std::int64_t target = firstPts + av_rescale_q(startAt, AVRational{1, rate}, timeBase);
        if (av_seek_frame(input->format.get(), input->streamIndex, target, AVSEEK_FLAG_BACKWARD) <
            0)
            return false;
        sought = byTimes = true;
        lastPts = firstPts;
        return true;
    }
};

bool TSegmentStream::Seeks(int codecId) noexcept {
    return codecId == AV_CODEC_ID_FLAC;
}

TSegmentStream::TSegmentStream(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

TSegmentStream::~TSegmentStream() = default;

std::unique_ptr<TSegmentStream> TSegmentStream::Open(const std::string& path, std::int64_t startAt,
                                                     std::int64_t endAt) {
    auto impl = std::make_unique<Impl>();
    // One thread per segment: the segments themselves are what runs side by side.
    impl->input = AudioInput::Open(path, 1);
    if (!impl->input) return nullptr;
    impl->packet.reset(av_packet_alloc());
    impl->frame.reset(av_frame_alloc());
    if (!impl->packet || !impl->frame) return nullptr;
    impl->leadIn.resize(LeadInPackets);
    for (auto& p : impl->leadIn) {
        p.reset(av_packet_alloc());
        if (!p) return nullptr;
    }
    impl->startAt = startAt;
    impl->endAt = endAt;
    impl->timeBase = impl->input->format->streams[impl->input->streamIndex]->time_base;
    impl->rate = impl->input->codec->sample_rate;
    if (Seeks(impl->input->codec->codec_id) && startAt > 0 && !impl->Seek()) {
        // Demuxed from the start after all, by a demuxer that has not moved.
        impl->input = AudioInput::Open(path, 1);
        if (!impl->input) return nullptr;
    }
    if (impl->input->codec->codec_id == AV_CODEC_ID_AAC && endAt >= 0) {
        impl->noiseProbe =
            std::make_unique<AacNoiseProbe>(impl->input->codec->ch_layout.nb_channels);
        if (!impl->noiseProbe->Usable()) return nullptr;
    }
    return std::unique_ptr<TSegmentStream>(new TSegmentStream(std::move(impl)));
}

bool TSegmentStream::ReadPacket() {
    AVPacket& packet = *impl->packet;
    int stalls = 0;
    while (stalls < MaxStallsInARow) {
        const int read = av_read_frame(impl->input->format.get(), &packet);
        if (read == AVERROR(EAGAIN)) {
            ++stalls;
            continue;
        }
        if (read < 0) return false;
        if (packet.stream_index != impl->input->streamIndex) {
            av_packet_unref(&packet);
            continue;
        }
        if (impl->packets == 0 && !impl->sought && packet.duration <= 0 &&
            packet.pts != AV_NOPTS_VALUE) {
            impl->byTimes = true;
            impl->firstPts = impl->lastPts = packet.pts;
        }
        if (impl->byTimes) {
            if (packet.pts == AV_NOPTS_VALUE ||
                (impl->packets > 0 && packet.pts <= impl->lastPts) ||
                (impl->sought && packet.pts < impl->firstPts))
                plannable = false;
            else
                impl->lastPts = packet.pts;
            impl->packetStart = impl->Frames(impl->lastPts - impl->firstPts);
        } else {
            impl->packetStart = impl->Frames(impl->elapsed);
            if (packet.duration <= 0) plannable = false;
            impl->elapsed += packet.duration;
        }
        ++impl->packets;
        return true;
    }
    return false;
}

void TSegmentStream::SendLeadIn() {
    AVCodecContext& codec = *impl->input->codec;
    AVFrame& frame = *impl->frame;
    const std::size_t n = impl->leadIn.size();
    const std::size_t oldest = impl->leadInCount < n ? 0 : impl->leadInNext;
    for (std::size_t k = 0; k < impl->leadInCount; ++k) {
        AVPacket* p = impl->leadIn[(oldest + k) % n].get();
        avcodec_send_packet(&codec, p);
        av_packet_unref(p);
        while (avcodec_receive_frame(&codec, &frame) == 0) av_frame_unref(&frame);
    }
    impl->leadInCount = 0;
}

const AVFrame* TSegmentStream::NextFrame() {
    if (!impl) return nullptr;
    AVCodecContext& codec = *impl->input->codec;
    AVFrame& frame = *impl->frame;
    AVPacket& packet = *impl->packet;
    av_frame_unref(&frame);
    int stalls = 0;
    while (stalls < MaxStallsInARow) {
        if (started) {
            const int received = avcodec_receive_frame(&codec, &frame);
            if (received == 0) {
                if (frame.nb_samples <= 0) {
                    av_frame_unref(&frame);
                    ++stalls;
                    continue;
                }
                if (frame.sample_rate != impl->rate) plannable = false;
                framesOut += frame.nb_samples;
                return &frame;
            }
            if (received == AVERROR_EOF) break;
            if (received != AVERROR(EAGAIN)) {
                // A frame that failed to decode: the decoder has dropped it.
                if (impl->draining) break;
                ++stalls;
                continue;
            }
            if (impl->draining || impl->finished) break;
        }

        if (!ReadPacket()) {
            if (!started) break;  // the segment begins beyond the end of the file
            impl->draining = true;
            avcodec_send_packet(&codec, nullptr);
            continue;
        }
        stalls = 0;
        const std::int64_t index = impl->packets - 1;
        const std::int64_t start = impl->packetStart;
        if (!started) {
            // New codec parameters midway (a chained Ogg file): a decoder that starts later
            // would not have them.
            if (av_packet_get_side_data(&packet, AV_PKT_DATA_NEW_EXTRADATA, nullptr) != nullptr ||
                av_packet_get_side_data(&packet, AV_PKT_DATA_PARAM_CHANGE, nullptr) != nullptr)
                plannable = false;
            if (start < impl->startAt) {
                // Kept for the lead-in; the oldest kept packet makes room.
                AVPacket* slot = impl->leadIn[impl->leadInNext].get();
                av_packet_unref(slot);
                av_packet_move_ref(slot, &packet);
                impl->leadInNext = (impl->leadInNext + 1) % impl->leadIn.size();
                if (impl->leadInCount < impl->leadIn.size()) ++impl->leadInCount;
                continue;
            }
            started = true;
            firstStart = start;
            firstPacket = impl->sought ? -1 : index;
            firstPosition = packet.pos;
            SendLeadIn();
        }
        if (impl->endAt >= 0 && start >= impl->endAt) {
            // The first packet of the next segment: no drain, its frames are not this segment's.
            impl->finished = true;
            endedAtBound = true;
            endPacket = index;
            endStart = start;
            endPosition = packet.pos;
            av_packet_unref(&packet);
            if (impl->noiseProbe) noiseUntouched = impl->noiseProbe->Untouched(codec);
            break;
        }
        // Every frame of the packets before this one has been handed out by now.
        elapsed = start - firstStart;
        lead = framesOut - elapsed;
        // A packet the decoder rejects as corrupt is dropped; decoding goes on with the next.
        avcodec_send_packet(&codec, &packet);
        av_packet_unref(&packet);
    }
    return nullptr;
}

void TSegmentStream::Release() noexcept {
    impl.reset();
    active = false;
}

}  // namespace kestrune
