#include "codec/TSourceStream.h"

#include <algorithm>
#include <limits>

#include "codec/AudioInput.h"
#include "codec/TSegmentStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kestrune {

namespace {

// Every packet read moves through the file, so only steps that read nothing can repeat without
// end; after this many in a row the decoder is taken to be stuck and the stream ends.
constexpr int MaxStallsInARow = 1000;

// 0 lets FFmpeg choose. ThreadSanitizer cannot see the synchronisation inside an uninstrumented
// libavcodec and would report its frame threads as races, so that build decodes on one thread.
#if defined(__SANITIZE_THREAD__)
constexpr int DecoderThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int DecoderThreads = 1;
#else
constexpr int DecoderThreads = 0;
#endif
#else
constexpr int DecoderThreads = 0;
#endif

bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < Least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// FFmpeg hands out tags as UTF-8; a container that stores raw 8-bit text gets it through
// unchanged, and such text is taken as Latin-1.
std::string ToUtf8(const std::string& s) {
    if (IsValidUtf8(s)) return s;
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Tag(const AVFormatContext& format, const AVStream& stream, const char* key) {
    for (const AVDictionary* d : {format.metadata, stream.metadata}) {
        // Without AV_DICT_MATCH_CASE the look-up ignores case.
        const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
        if (e && e->value && *e->value) return ToUtf8(e->value);
    }
    return {};
}

struct PacketDeleter {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Whether segments of a stream decoded on their own, each after a few packets of lead-in whose
// output is dropped, give exactly the samples of one decode from the start. Only where the tests
// show it: MP3 (bit reservoir and overlap settle within the lead-in), Vorbis (window overlap),
// FLAC and Monkey's Audio (self-contained frames), PCM in WAV, and AAC-LC (window overlap) as long
// as it substitutes no noise, at 44100 Hz (so nothing is resampled) with one or two channels (so
// nothing is mixed down). The AAC decoder draws substituted noise from a random generator that
// runs through the whole stream; the file's first seconds tell whether the encoder substitutes
// noise at all (NoNoiseAtStart), and each segment's end is checked again (TSegmentStream).
bool DecodesInSegments(const AVFormatContext& format, const AVStream& stream,
                       const AVCodecContext& codec) {
    if (codec.sample_rate != 44100 || stream.codecpar->sample_rate != 44100) return false;
    if (codec.ch_layout.nb_channels < 1 || codec.ch_layout.nb_channels > 2) return false;
    switch (codec.codec_id) {
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_VORBIS:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_APE:
            return true;
        case AV_CODEC_ID_AAC:
            return stream.codecpar->profile == FF_PROFILE_AAC_LOW;
        default:
            break;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec.codec_id);
    return d != nullptr && std::string(d->name).rfind("pcm_", 0) == 0 &&
           std::string(format.iformat->name) == "wav";
}

// How much of an AAC file NoNoiseAtStart decodes.
constexpr std::int64_t NoiseCheckFrames = 3 * 44100;

// True when the decoder substitutes no noise in the first seconds of `path`.
bool NoNoiseAtStart(const std::string& path) {
    const auto start = TSegmentStream::Open(path, 0, NoiseCheckFrames);
    if (!start) return false;
    while (start->NextFrame() != nullptr) {
    }
    return start->EndedAtBound() && start->NoiseUntouched();
}

}  // namespace

struct TSourceStream::Impl {
    std::unique_ptr<AudioInput> input;
    PacketPtr packet;
    FramePtr frame;
    bool draining = false;
    bool fileBytes = false;  // progress from the file position rather than decoded frames
    std::int64_t decodedFrames = 0;
};

TSourceStream::TSourceStream(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

TSourceStream::~TSourceStream() = default;

std::unique_ptr<TSourceStream> TSourceStream::Open(const std::string& path, std::string* refusal) {
    auto impl = std::make_unique<Impl>();
    impl->input = AudioInput::Open(path, DecoderThreads);
    if (!impl->input) return nullptr;
    AVFormatContext& format = *impl->input->format;
    AVCodecContext& codec = *impl->input->codec;
    const AVStream& stream = *format.streams[impl->input->streamIndex];
    const int channels = codec.ch_layout.nb_channels;
    const int rate = codec.sample_rate;
    // The mixer mixes down no more than 7.1. A rate far from 44100 Hz makes each decoded sample
    // many converted ones: a small crafted file claiming 1 Hz would stand for days of audio. The
    // conversion itself runs in steps of a bounded size whatever the ratio.
    auto refuse = [refusal](std::string why) {
        if (refusal != nullptr) *refusal = std::move(why);
        return nullptr;
    };
    if (rate < MinRate || rate > MaxRate)
        return refuse("its sample rate, " + std::to_string(rate) +
                      " Hz, is outside what Kestrune converts (1000 Hz to 768 kHz)");
    if (channels > MaxChannels)
        return refuse("it has " + std::to_string(channels) +
                      " channels; Kestrune mixes down at most 8");

    impl->packet.reset(av_packet_alloc());
    impl->frame.reset(av_frame_alloc());
    if (!impl->packet || !impl->frame) return nullptr;

    // Length in decoded bytes from a duration the container states; a duration guessed from
    // the bit rate is too rough, and then the file position serves instead.
    std::int64_t frames = 0;
    if (format.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
            frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
        else if (format.duration > 0 && format.duration != AV_NOPTS_VALUE)
            frames = av_rescale(format.duration, rate, AV_TIME_BASE);
    }
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 4;
    std::int64_t length = 0;
    if (frames > 0 && frames < std::numeric_limits<std::int64_t>::max() / frameBytes) {
        length = frames * frameBytes;
    } else if (format.pb != nullptr) {
        const std::int64_t size = avio_size(format.pb);
        if (size > 0) {
            length = size;
            impl->fileBytes = true;
        }
    }

    // For planning segments any stated duration serves, the bit rate's guess included.
    std::int64_t stated = frames;
    if (stated <= 0 && stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        stated = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
    if (stated <= 0 && format.duration > 0 && format.duration != AV_NOPTS_VALUE)
        stated = av_rescale(format.duration, rate, AV_TIME_BASE);

    const bool splits = DecodesInSegments(format, stream, codec) &&
                        (codec.codec_id != AV_CODEC_ID_AAC || NoNoiseAtStart(path));
    std::unique_ptr<TSourceStream> source(new TSourceStream(std::move(impl)));
    source->splitsExactly = splits;
    source->segmentsSeek = TSegmentStream::Seeks(codec.codec_id);
    source->statedFrames = std::max<std::int64_t>(stated, 0);
    source->channels = channels;
    source->sampleRate = rate;
    source->length = length;
    source->title = Tag(format, stream, "title");
    source->artist = Tag(format, stream, "artist");
    source->album = Tag(format, stream, "album");
    return source;
}

const AVFrame* TSourceStream::NextFrame() {
    if (!impl) return nullptr;
    AVCodecContext& codec = *impl->input->codec;
    AVFrame& frame = *impl->frame;
    AVPacket& packet = *impl->packet;
    av_frame_unref(&frame);
    // Counts the steps in a row that neither read a packet nor gave a frame.
    int stalls = 0;
    while (stalls < MaxStallsInARow) {
        const int received = avcodec_receive_frame(&codec, &frame);
        if (received == 0) {
            if (frame.nb_samples <= 0) {
                av_frame_unref(&frame);
                ++stalls;
                continue;
            }
            impl->decodedFrames += frame.nb_samples;
            if (impl->fileBytes)
                position = std::min(avio_tell(impl->input->format->pb), length);
            else
                position = std::min(impl->decodedFrames * channels * 4, length);
            return &frame;
        }
        if (received == AVERROR_EOF) break;
        if (received != AVERROR(EAGAIN)) {
            // A frame that failed to decode: the decoder has dropped it.
            if (impl->draining) break;
            ++stalls;
            continue;
        }
        if (impl->draining) break;

        const int read = av_read_frame(impl->input->format.get(), &packet);
        if (read == AVERROR(EAGAIN)) {
            ++stalls;
            continue;
        }
        if (read < 0) {
            // End of file or a read error: hand the decoder what it still holds.
            impl->draining = true;
            avcodec_send_packet(&codec, nullptr);
            continue;
        }
        stalls = 0;
        // A packet the decoder rejects as corrupt is dropped; decoding goes on with the next.
        if (packet.stream_index == impl->input->streamIndex) avcodec_send_packet(&codec, &packet);
        av_packet_unref(&packet);
    }
    if (impl->fileBytes) position = length;
    return nullptr;
}

void TSourceStream::Release() noexcept {
    impl.reset();
    active = false;
}

}  // namespace kestrune
