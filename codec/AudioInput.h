#pragma once

// The demuxer and the decoder of a file's best audio stream, opened the same way for the whole
// source (TSourceStream) and for each of its segments (TSegmentStream), so that both pick the same
// stream and configure the same decoder.
//
// Threads: one thread at a time; instances share nothing.

#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;

namespace kestrune {

struct AudioInput {
    struct FormatDeleter {
        void operator()(AVFormatContext* p) const noexcept;
    };
    struct CodecDeleter {
        void operator()(AVCodecContext* p) const noexcept;
    };

    // Opens `path` (a regular file only) and the decoder of its best audio stream, asking for
    // 32-bit float samples and decoding on `threads` threads (0: as FFmpeg chooses). Every other
    // stream is discarded. Null when the file cannot be read as audio: missing, not a regular
    // file, no format FFmpeg recognises, no audio stream, no decoder, or no usable channel count
    // or rate. Never throws for bad input.
    static std::unique_ptr<AudioInput> Open(const std::string& path, int threads);

    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    int streamIndex = -1;
};

}  // namespace kestrune
