#pragma once

// A decode-only stream on an audio file: FFmpeg finds the format from the file's content, picks
// its best audio stream and decodes it frame by frame. Samples come out in the decoder's own
// sample format; TMixerStream turns them into 32-bit float at 44100 Hz.
//
// Threads: one thread at a time (the loading worker); no shared state between instances.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/TFrameSource.h"

struct AVFrame;

namespace kestrune {

class TSourceStream : public TFrameSource {
  public:
    // Opens `path` for decoding. Returns null when the file cannot be read as audio: missing,
    // not a regular file, no format FFmpeg recognises, no audio stream, no decoder for it, or no
    // usable channel count or rate. Never throws for bad input. A stream FFmpeg decodes is
    // refused too when its rate lies outside MinRate … MaxRate or it has more than MaxChannels
    // channels (what the mixer mixes down); `refusal`, when given, then says why in words.
    static std::unique_ptr<TSourceStream> Open(const std::string& path,
                                               std::string* refusal = nullptr);

    static constexpr int MinRate = 1000;
    static constexpr int MaxRate = 768000;
    static constexpr int MaxChannels = 8;

    ~TSourceStream() override;
    TSourceStream(const TSourceStream&) = delete;
    TSourceStream& operator=(const TSourceStream&) = delete;

    // Channel count and sample rate (Hz) of the audio stream as opened. Frames may later differ
    // (a stream that changes format midway); the mixer adapts.
    int Channels() const noexcept { return channels; }
    int SampleRate() const noexcept { return sampleRate; }

    // Length and position for progress, in bytes of the decoded stream as 32-bit float samples
    // (frames × channels × 4). When the container gives no trustworthy duration both are byte
    // counts of the source file instead. Only their ratio is meaningful; Position never exceeds
    // Length. Length is 0 when neither can be known.
    std::int64_t Length() const noexcept { return length; }
    std::int64_t Position() const noexcept { return position; }

    // True until the stream has ended and been released (Release).
    bool IsActive() const noexcept override { return active; }

    // The length the file states, in sample frames at SampleRate; 0 when it states none. An
    // estimate (a duration from the bit rate counts), good for planning only.
    std::int64_t StatedFrames() const noexcept { return statedFrames; }
    // True when segments of the stream, decoded apart by TSegmentStream, together give exactly
    // the samples of one decode from the start, converted by the mixer without resampling or
    // mixing down. Holds for MP3, Vorbis, FLAC, Monkey's Audio, PCM in WAV and AAC-LC without
    // perceptual noise substitution in its first seconds, at 44100 Hz with one or two channels;
    // false for every other codec, rate or channel count.
    bool SplitsExactly() const noexcept { return splitsExactly; }
    // True when such a segment seeks to its start rather than demuxing everything before it
    // (TSegmentStream::Seeks).
    bool SegmentsSeek() const noexcept { return segmentsSeek; }

    // The tags as UTF-8, empty when absent: the container's and the stream's metadata under the
    // keys "title", "artist" and "album" (case-insensitive), which FFmpeg fills from ID3v2, ID3v1,
    // APE, Vorbis comments, MP4 and ASF tags.
    const std::string& Title() const noexcept { return title; }
    const std::string& Artist() const noexcept { return artist; }
    const std::string& Album() const noexcept { return album; }

    // The next decoded frame with at least one sample, or null once the source is exhausted
    // (end of file, or a read error: what decoded so far stands). Corrupt packets are skipped.
    // The frame stays valid until the next call or Release.
    const AVFrame* NextFrame() override;

    // Frees the demuxer and the decoder; IsActive turns false. Position, Length and the tags
    // keep their values. The mixer calls it once everything decoded has been delivered.
    void Release() noexcept override;

  private:
    struct Impl;
    explicit TSourceStream(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t length = 0;
    std::int64_t position = 0;
    bool active = true;
    bool splitsExactly = false;
    bool segmentsSeek = false;
    std::int64_t statedFrames = 0;
    std::string title;
    std::string artist;
    std::string album;
};

}  // namespace kestrune
