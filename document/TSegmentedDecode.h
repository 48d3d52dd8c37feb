#pragma once

// Decodes a source in segments side by side, straight into their places in the working file, and
// builds the peak index on the way: what TBASSDecoder::Decode does on one thread, spread over as
// many threads as there are segments.
//
// Plan. Segment i holds the packets whose stated start lies in [S(i), S(i + 1)), with S(0) = 0
// and S(n) = L, the length the file states (TSegmentStream); later segments are a little shorter,
// since each also demuxes everything before it, unless it seeks to its start. Its samples belong at
// the sum of the durations before its first packet plus a constant lead, the difference between
// what the first segment's packets decode to and their durations (the encoder delay and priming the
// decoder drops at the start). The first segment measures the lead over its first seconds; the
// others wait for it before they write. Once all have ended, the plan is checked: each segment must
// have begun exactly where the one before it ended, in packets and in samples, every packet must
// have had a duration, and (AAC) no decoder may have substituted noise before its bound
// (TSegmentStream::NoiseUntouched). Only then is the result taken; otherwise the caller decodes
// again on one thread (a damaged packet the decoder drops, for instance, moves everything after
// it).
//
// Threads: Run is called once, on the load's worker thread, which decodes the first segment
// itself and starts one std::jthread for each other; all have ended when Run returns. They share
// the working file (each writes its own range), an atomic stop flag, the lead (a promise the
// first segment fulfils) and the count of frames done, from which each publishes `progress`.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "document/TFilter.h"
#include "document/WorkFileWriter.h"

namespace kestrune {

class TSegmentedDecode {
  public:
    // `statedFrames` is the source's stated length in frames (> 0), `segments` ≥ 2, `channels` 1
    // or 2; at most `maxFrames` frames are written, from byte `dataOffset` of the file on.
    // `segmentsSeek`: later segments seek to their start (TSegmentStream::Seeks), so they all get
    // the same share.
    TSegmentedDecode(std::string sourcePath, int channels, std::int64_t statedFrames, int segments,
                     std::uint64_t dataOffset, std::uint32_t maxFrames, bool segmentsSeek,
                     const std::atomic<bool>* cancel = nullptr);
    TSegmentedDecode(const TSegmentedDecode&) = delete;
    TSegmentedDecode& operator=(const TSegmentedDecode&) = delete;

    // Decodes every segment into `out` and updates `progress` (never lowering it). Returns true
    // when the plan held: the file then holds Frames() frames from dataOffset on, exactly what
    // one decode gives. False when it did not: what was written is to be replaced. A failure in
    // any segment (a write error) stops all of them; the first failure is raised once all have
    // ended. Once `cancel` (when given) turns true, every segment stops at its next block and
    // Run raises EOperationCancelled.
    bool Run(WorkFileWriter& out, std::atomic<std::int32_t>& progress);

    // After a successful Run: the frames written, whether the source went on beyond maxFrames,
    // the peak index groups (as TFilter builds them) and, for each segment after the first,
    // the byte position of its first packet in the source.
    std::uint32_t Frames() const noexcept { return frames; }
    bool Truncated() const noexcept { return truncated; }
    Tindexdata TakeIndex() { return std::move(index); }
    const std::vector<std::int64_t>& SegmentStarts() const noexcept { return starts; }

  private:
    std::string sourcePath;
    int channels;
    std::int64_t statedFrames;
    int segments;
    std::uint64_t dataOffset;
    std::uint32_t maxFrames;
    bool segmentsSeek;
    const std::atomic<bool>* cancel;

    std::uint32_t frames = 0;
    bool truncated = false;
    Tindexdata index;
    std::vector<std::int64_t> starts;
};

}  // namespace kestrune
