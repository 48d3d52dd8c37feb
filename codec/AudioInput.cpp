#include "codec/AudioInput.h"

#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kestrune {

void AudioInput::FormatDeleter::operator()(AVFormatContext* p) const noexcept {
    avformat_close_input(&p);
}

void AudioInput::CodecDeleter::operator()(AVCodecContext* p) const noexcept {
    avcodec_free_context(&p);
}

std::unique_ptr<AudioInput> AudioInput::Open(const std::string& path, int threads) {
    // Only regular files: a directory cannot be read, and a FIFO or device could block forever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;

    auto input = std::make_unique<AudioInput>();
    // The "file:" prefix keeps a name with a colon from being taken for another protocol, and
    // the white list keeps a playlist-like file from reaching anything but local files.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* rawFormat = nullptr;
    const int opened = avformat_open_input(&rawFormat, url.c_str(), nullptr, &options);
    av_dict_free(&options);          // the options FFmpeg did not take
    if (opened < 0) return nullptr;  // FFmpeg frees the context on failure
    input->format.reset(rawFormat);
    AVFormatContext& format = *input->format;

    // A failure here only means some parameters stay unknown; the checks below decide.
    avformat_find_stream_info(&format, nullptr);

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) return nullptr;
    input->streamIndex = index;
    const AVStream& stream = *format.streams[index];
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (static_cast<int>(i) != index) format.streams[i]->discard = AVDISCARD_ALL;

    input->codec.reset(avcodec_alloc_context3(decoder));
    if (!input->codec) return nullptr;
    AVCodecContext& codec = *input->codec;
    if (avcodec_parameters_to_context(&codec, stream.codecpar) < 0) return nullptr;
    codec.pkt_timebase = stream.time_base;
    codec.request_sample_fmt = AV_SAMPLE_FMT_FLT;
    codec.thread_count = threads;
    codec.thread_type = FF_THREAD_FRAME;
    if (avcodec_open2(&codec, decoder, nullptr) < 0) return nullptr;
    if (codec.ch_layout.nb_channels <= 0 || codec.sample_rate <= 0) return nullptr;
    return input;
}

}  // namespace kestrune
