#pragma once

// One segment of a source, decoded on its own so that several segments can be decoded side by
// side. The file is demuxed from its start (the same packets, with the same timing and trimming
// information, as one decode from the start sees), but packets are only decoded from a few before
// the segment's first: their output is dropped, and leaves the decoder in the state one decode
// from the start has there (for the codecs TSourceStream::SplitsExactly names). FLAC, whose
// frames decode on their own and state where they begin, is not demuxed from the start: a later
// segment seeks to the frame at or before its start.
//
// Segments are bounded by stated time: with `D(p)` the summed durations of the packets before
// packet p, in sample frames at the stream's rate (where packets state no durations, p's
// presentation time less the first packet's; in a segment that sought its start, less the
// stream's start time), the segment [startAt, endAt) holds the packets p with
// startAt ≤ D(p) < endAt (packet 0 always belongs to the segment with startAt 0). Adjacent
// segments thus share their bound and split the packets between them without gap or overlap.
//
// Threads: one thread at a time; instances share nothing, so each segment may run on a thread of
// its own.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/TFrameSource.h"

namespace kestrune {

class TSegmentStream : public TFrameSource {
  public:
    // Packets decoded before a segment's first one, whose output is dropped. Enough for MP3's bit
    // reservoir (511 bytes back, 8 frames of the smallest 44.1 kHz frames) and the overlap of
    // the transforms that follow it.
    static constexpr int LeadInPackets = 16;

    // Whether a later segment of a stream of codec `codecId` (an AVCodecID) seeks to its start
    // rather than demuxing everything before it.
    static bool Seeks(int codecId) noexcept;

    // Opens `path` for the segment [startAt, endAt) of its best audio stream (endAt < 0: to the
    // end). Null when the file cannot be read as audio (as TSourceStream::Open).
    static std::unique_ptr<TSegmentStream> Open(const std::string& path, std::int64_t startAt,
                                                std::int64_t endAt);
    ~TSegmentStream() override;
    TSegmentStream(const TSegmentStream&) = delete;
    TSegmentStream& operator=(const TSegmentStream&) = delete;

    // The next frame decoded from the segment's own packets, or null once they are all decoded
    // (the last segment also drains the decoder at the end of the file). Corrupt packets are
    // skipped as TSourceStream skips them.
    const AVFrame* NextFrame() override;
    bool IsActive() const noexcept override { return active; }
    void Release() noexcept override;

    // True once the segment's first packet has been found; false while it is sought and for a
    // segment that begins beyond the end of the file (which gives no frames).
    bool Started() const noexcept { return started; }
    // Once Started: D of the first packet, its index among the stream's packets (−1 after a
    // seek, which leaves it unknown) and its byte position in the file (−1 when the demuxer does
    // not know it).
    std::int64_t FirstPacketStart() const noexcept { return firstStart; }
    std::int64_t FirstPacket() const noexcept { return firstPacket; }
    std::int64_t FirstPacketPosition() const noexcept { return firstPosition; }
    // Sample frames handed out by NextFrame so far.
    std::int64_t FramesOut() const noexcept { return framesOut; }
    // For the segment's packet last sent to the decoder: its D less the first packet's, and the
    // frames handed out before it less that: how far the decoded samples run ahead of the
    // stated times (negative where the decoder drops an encoder delay).
    std::int64_t Elapsed() const noexcept { return elapsed; }
    std::int64_t Lead() const noexcept { return lead; }
    // True while the segment can be placed by its plan: every packet read so far had a duration
    // (or, in a stream whose packets state none, a presentation time after the one before;
    // without them the bounds mean nothing), every frame came at the stream's rate, and no packet
    // up to the first brought new codec parameters (a chained Ogg file).
    bool Plannable() const noexcept { return plannable; }
    // Once EndedAtBound: false when the decoder's state at the bound depends on more than the
    // last few packets, which for AAC means it has substituted noise (AacNoiseProbe; also false
    // when that cannot be told). Always true for the other codecs.
    bool NoiseUntouched() const noexcept { return noiseUntouched; }
    // True once the segment ended at its bound, false while it runs and when it ended with the
    // file. The first packet beyond the bound: its index, its D and its byte position (as for
    // the first packet).
    bool EndedAtBound() const noexcept { return endedAtBound; }
    std::int64_t EndPacket() const noexcept { return endPacket; }
    std::int64_t EndPacketStart() const noexcept { return endStart; }
    std::int64_t EndPacketPosition() const noexcept { return endPosition; }

  private:
    struct Impl;
    explicit TSegmentStream(std::unique_ptr<Impl> impl);

    // Reads the next packet of the stream into the packet buffer and counts it. False at the
    // end of the file or on a read error.
    bool ReadPacket();
    // Sends the lead-in packets held so far, dropping what they decode to.
    void SendLeadIn();

    std::unique_ptr<Impl> impl;
    bool active = true;
    bool started = false;
    bool endedAtBound = false;
    bool plannable = true;
    bool noiseUntouched = true;
    std::int64_t firstStart = 0;
    std::int64_t firstPacket = -1;
    std::int64_t firstPosition = -1;
    std::int64_t endPacket = -1;
    std::int64_t endStart = -1;
    std::int64_t endPosition = -1;
    std::int64_t framesOut = 0;
    std::int64_t elapsed = 0;
    std::int64_t lead = 0;
};

}  // namespace kestrune
