/*
 * Drives one FFmpeg encoder into one muxer and file. Open sizes the reusable frame from the
 * already opened encoder, then creates the file and writes its header. EncodeFrame stamps each
 * frame with a running sample count, and Encode passes every packet that comes out to the muxer.
 * Close drains the encoder and completes the file, while Fail and CloseAndRemove discard it.
 */
#include "codec/EncodedFile.h"

#include <filesystem>
#include <new>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace kestrune {

namespace {

void FreeEncoder(AVCodecContext* c) {
    avcodec_free_context(&c);
}
void FreeFrame(AVFrame* f) {
    av_frame_free(&f);
}
void FreePacket(AVPacket* p) {
    av_packet_free(&p);
}
void FreeMuxer(AVFormatContext* m) {
    // The I/O context is closed here before the format context is freed.
    if (m->pb) avio_closep(&m->pb);
    avformat_free_context(m);
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// A null `codec` leaves encoder_ empty, so the check below raises the open message.
EncodedFile::EncodedFile(const AVCodec* codec, const Messages& messages)
    : messages_(messages),
      encoder_(nullptr, FreeEncoder),
      frame_(nullptr, FreeFrame),
      packet_(nullptr, FreePacket),
      muxer_(nullptr, FreeMuxer) {
    if (codec) encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!encoder_ || !frame_ || !packet_) throw std::runtime_error(messages_.open);
}

EncodedFile::~EncodedFile() = default;

void EncodedFile::Open(const char* format, const std::string& path,
                       std::initializer_list<std::pair<const char*, std::int64_t>> muxerOptions,
                       const AudioTags& tags) {
    AVCodecContext* c = encoder_.get();
    // Takes format, rate and frame_size from the encoder, so the encoder must be open before Open
    // runs.
    frame_->format = c->sample_fmt;
    frame_->sample_rate = c->sample_rate;
    frame_->nb_samples = c->frame_size;
    if (av_channel_layout_copy(&frame_->ch_layout, &c->ch_layout) < 0 ||
        av_frame_get_buffer(frame_.get(), 0) < 0)
        throw std::bad_alloc();

    path_ = path;
    AVFormatContext* m = nullptr;
    // No file exists yet at these two raises, so there is nothing to remove.
    if (avformat_alloc_output_context2(&m, nullptr, format, path_.c_str()) < 0 || !m)
        throw std::runtime_error(messages_.create);
    muxer_.reset(m);
    stream_ = avformat_new_stream(m, nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, c) < 0)
        throw std::runtime_error(messages_.create);
    // The muxer may choose another time base while writing the header, which is why Encode
    // rescales each packet to the stream's time base as it stands then.
    stream_->time_base = c->time_base;
    // Upper case, as Vorbis comments are written by custom; the MP4 and ID3v2 muxers match
    // keys without regard to case.
    for (const auto& [key, value] :
         {std::pair{"TITLE", &tags.title}, {"ARTIST", &tags.artist}, {"ALBUM", &tags.album}}) {
        if (value->empty()) continue;
        if (av_dict_set(&m->metadata, key, value->c_str(), 0) < 0 ||
            av_dict_set(&stream_->metadata, key, value->c_str(), 0) < 0)
            throw std::bad_alloc();
    }

    // "file:" keeps a colon in the name from being read as a protocol.
    if (avio_open(&m->pb, ("file:" + path_).c_str(), AVIO_FLAG_WRITE) < 0)
        throw std::runtime_error(messages_.create);
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : muxerOptions) av_dict_set_int(&options, key, value, 0);
    // The muxer removes each option it takes from the dictionary, so any entry left over was not
    // accepted and counts as a failure.
    const int header = avformat_write_header(m, &options);
    const int unused = av_dict_count(options);
    av_dict_free(&options);
    if (header < 0 || unused > 0 || m->pb->error < 0) {
        // The file was already created by avio_open, so it is deleted before raising.
        CloseAndRemove();
        throw std::runtime_error(messages_.create);
    }
    state_ = State::Open;
}

void EncodedFile::RaiseIfFailed() const {
    if (state_ == State::Failed) throw std::runtime_error(failure_);
}

AVFrame* EncodedFile::WritableFrame() {
    if (av_frame_make_writable(frame_.get()) < 0) throw std::bad_alloc();
    return frame_.get();
}

// pts_ counts sample frames sent so far: after three frames of 1024, the next frame gets 3072, and
// a last frame of 300 moves pts_ to 3372.
void EncodedFile::EncodeFrame(int frames) {
    AVFrame* f = frame_.get();
    f->nb_samples = frames;
    f->pts = pts_;
    pts_ += frames;
    Encode(f);
}

// If a Check raises, state_ stays Open and the muxer is kept, leaving the owner to call Fail.
void EncodedFile::Close() {
    Encode(nullptr);
    Check(av_write_trailer(muxer_.get()));
    Check(avio_closep(&muxer_->pb));
    state_ = State::Closed;
    muxer_.reset();
    stream_ = nullptr;
}

void EncodedFile::Fail(const std::string& message) {
    // The state and message are set before the removal and raise, so RaiseIfFailed repeats this
    // message afterwards.
    state_ = State::Failed;
    failure_ = message;
    CloseAndRemove();
    throw std::runtime_error(failure_);
}

void EncodedFile::Encode(AVFrame* frame) {
    AVCodecContext* c = encoder_.get();
    int result = avcodec_send_frame(c, frame);
    if (result < 0) throw std::runtime_error(messages_.encode + AvErrorText(result));
    AVPacket* p = packet_.get();
    for (;;) {
        result = avcodec_receive_packet(c, p);
        // EAGAIN means the encoder wants more input; EOF means it is drained after a null frame.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) throw std::runtime_error(messages_.encode + AvErrorText(result));
        // An encoder's delay shows as negative times on the first packets; the MP4 muxer turns
        // them into the edit list that hides it.
        av_packet_rescale_ts(p, c->time_base, stream_->time_base);
        p->stream_index = stream_->index;
        result = av_write_frame(muxer_.get(), p);
        // The packet is unreferenced before Check so that it can be reused even when the write
        // failed.
        av_packet_unref(p);
        Check(result);
    }
}

void EncodedFile::Check(int result) {
    if (result < 0) throw std::runtime_error(messages_.write + AvErrorText(result));
}

void EncodedFile::CloseAndRemove() {
    // Resetting runs FreeMuxer, which closes the file before it is removed. A removal error, such
    // as for a file never created, is ignored.
    muxer_.reset();
    stream_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace kestrune
