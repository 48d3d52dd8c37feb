#include "document/TSegmentedDecode.h"

#include "document/EOperationCancelled.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "codec/TMixerStream.h"
#include "codec/TSegmentStream.h"
#include "document/BlockExtremes.h"
#include "document/TBASSDecoder.h"

namespace kestrune {

namespace {

// The first segment measures the lead over this many frames of its packets (or all of them).
constexpr std::int64_t LeadFrames = 2 * 44100;
// What demuxing a frame costs, against decoding, converting and writing it (about 0.05 for MP3,
// 0.12 for FLAC). Every segment demuxes the file from its start, so later segments get fewer
// frames of their own: segment i holds c − k × (its start) frames, which makes every segment's work
// about the same.
constexpr double PrefixCost = 0.08;
// The lead when it could not be measured: the other segments then write nothing.
constexpr std::int64_t NoLead = std::numeric_limits<std::int64_t>::min();

// The peak index of one segment, in blocks of 512 frames counted from the start of the file, so
// the segment's first and last groups may cover only part of their block (merged with the
// neighbours' afterwards). Max starts at −32768 and Min at 32767, as in TFilter.
class SegmentPeaks {
  public:
    SegmentPeaks(int channels, std::int64_t firstFrame, std::int64_t expectedFrames)
        : channels(static_cast<std::uint32_t>(channels)),
          firstBlock(firstFrame / BlockFrames),
          inBlock(static_cast<std::uint32_t>(firstFrame % BlockFrames)) {
        groups.reserve(static_cast<std::size_t>(expectedFrames / BlockFrames + 4) * this->channels);
        Reset();
    }

    // Folds `frames` whole frames of interleaved samples in.
    void Add(const std::int16_t* samples, std::uint32_t frameCount) {
        while (frameCount > 0) {
            const std::uint32_t take = std::min(frameCount, BlockFrames - inBlock);
            FoldExtremes(samples, take * channels, channels, max, min);
            samples += take * channels;
            frameCount -= take;
            inBlock += take;
            open = true;
            if (inBlock == BlockFrames) Close();
        }
    }

    // The groups from block FirstBlock on, the last one closed.
    Tindexdata& Finish() {
        if (open) Close();
        return groups;
    }
    std::int64_t FirstBlock() const noexcept { return firstBlock; }

  private:
    void Reset() {
        std::fill_n(max, channels, std::int16_t{-32768});
        std::fill_n(min, channels, std::int16_t{32767});
    }
    void Close() {
        for (std::uint32_t c = 0; c < channels; ++c) groups.push_back({max[c], min[c]});
        Reset();
        inBlock = 0;
        open = false;
    }

    std::uint32_t channels;
    std::int64_t firstBlock;
    std::uint32_t inBlock;
    bool open = false;
    std::int16_t max[MaxIndexChannels];
    std::int16_t min[MaxIndexChannels];
    Tindexdata groups;
};

// What one segment did.
struct Segment {
    int number = 0;
    std::int64_t startAt = 0;
    std::int64_t endAt = -1;

    bool opened = false;
    bool started = false;
    bool endedAtBound = false;
    bool plannable = true;
    bool noiseUntouched = true;
    bool truncated = false;  // stopped at maxFrames
    bool stopped = false;    // stopped early, its output incomplete
    std::int64_t firstPacket = -1;
    std::int64_t firstStart = -1;
    std::int64_t endPacket = -1;
    std::int64_t endStart = -1;
    std::int64_t endPosition = -1;
    std::int64_t firstPosition = -1;
    std::int64_t position = -1;  // the frame its first sample went to
    std::int64_t frames = 0;     // frames written
    std::optional<SegmentPeaks> peaks;
    std::exception_ptr failure;
};

// What the segments share while they run.
struct Shared {
    Shared(const std::string& path, int channels, std::int64_t totalFrames,
           std::uint64_t dataOffset, std::int64_t maxFrames, WorkFileWriter& out,
           std::atomic<std::int32_t>& progress, const std::atomic<bool>* cancel)
        : path(path),
          channels(channels),
          totalFrames(totalFrames),
          dataOffset(dataOffset),
          maxFrames(maxFrames),
          out(out),
          progress(progress),
          cancel(cancel) {}

    const std::string& path;
    int channels;
    std::int64_t totalFrames;
    std::uint64_t dataOffset;
    std::int64_t maxFrames;
    WorkFileWriter& out;
    std::atomic<std::int32_t>& progress;
    const std::atomic<bool>* cancel;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> framesDone{0};
    std::promise<std::int64_t> leadPromise;
    std::shared_future<std::int64_t> lead = leadPromise.get_future().share();

    void Report(std::int64_t frames) {
        const std::int64_t done = framesDone.fetch_add(frames, std::memory_order_relaxed) + frames;
        const auto percent =
            static_cast<std::int32_t>(std::min<std::int64_t>(100, done * 100 / totalFrames));
        std::int32_t shown = progress.load(std::memory_order_relaxed);
        while (shown < percent &&
               !progress.compare_exchange_weak(shown, percent, std::memory_order_relaxed)) {
        }
    }
};

// Decodes one segment (on the thread that calls it). Exceptions go into segment.failure.
void DecodeSegment(Shared& shared, Segment& segment) {
    const bool first = segment.number == 0;
    bool leadKnown = !first;  // only the first segment publishes it
    auto publishLead = [&](std::int64_t value) {
        if (leadKnown) return;
        leadKnown = true;
        shared.leadPromise.set_value(value);
    };
    try {
        auto stream = TSegmentStream::Open(shared.path, segment.startAt, segment.endAt);
        if (!stream) {
            publishLead(NoLead);
            return;
        }
        segment.opened = true;
        const std::uint32_t C = static_cast<std::uint32_t>(shared.channels);
        TMixerStream mixer(*stream, shared.channels);
        std::vector<float> floats(TBASSDecoder::PullBytes / sizeof(float));
        std::vector<std::int16_t> pcm(floats.size());
        std::optional<WorkFileWriter::Cursor> cursor;
        for (;;) {
            if (shared.cancel != nullptr && shared.cancel->load(std::memory_order_relaxed))
                throw EOperationCancelled();
            if (shared.stop.load(std::memory_order_relaxed)) {
                segment.stopped = true;
                break;
            }
            const int got = mixer.GetData(floats.data(), TBASSDecoder::PullBytes);
            if (!leadKnown && (got <= 0 || stream->Elapsed() >= LeadFrames))
                publishLead(stream->Lead());
            if (got <= 0) break;
            if (!cursor) {
                const std::int64_t lead = first ? 0 : shared.lead.get();
                segment.position = first ? 0 : stream->FirstPacketStart() + lead;
                if (lead == NoLead || segment.position < 0) {
                    segment.stopped = true;
                    break;
                }
                const std::int64_t expected = segment.endAt >= 0
                                                  ? segment.endAt - segment.startAt
                                                  : shared.totalFrames - segment.startAt;
                segment.peaks.emplace(shared.channels, segment.position, expected);
                cursor.emplace(
                    shared.out,
                    shared.dataOffset + static_cast<std::uint64_t>(segment.position) * C * 2);
            }
            const auto samples = static_cast<std::uint32_t>(got) / 4;
            TBASSDecoder::ClampSamples(floats.data(), samples);
            TBASSDecoder::FloatToPcm16(floats.data(), pcm.data(), samples);
            const std::uint32_t pulled = samples / C;
            const std::int64_t room =
                std::max<std::int64_t>(0, shared.maxFrames - segment.position - segment.frames);
            const auto take = static_cast<std::uint32_t>(std::min<std::int64_t>(pulled, room));
            if (take > 0) {
                cursor->Append(pcm.data(), std::size_t{take} * C * 2);
                segment.peaks->Add(pcm.data(), take);
                segment.frames += take;
                shared.Report(take);
            }
            if (take < pulled) {
                segment.truncated = true;
                break;
            }
        }
        if (cursor) cursor->Flush();
        segment.started = stream->Started();
        segment.endedAtBound = stream->EndedAtBound();
        segment.plannable = stream->Plannable();
        segment.noiseUntouched = stream->NoiseUntouched();
        segment.firstPacket = stream->FirstPacket();
        segment.firstStart = stream->FirstPacketStart();
        segment.endPacket = stream->EndPacket();
        segment.endStart = stream->EndPacketStart();
        segment.endPosition = stream->EndPacketPosition();
        segment.firstPosition = stream->FirstPacketPosition();
        publishLead(NoLead);
    } catch (...) {
        segment.failure = std::current_exception();
        shared.stop = true;
        try {
            publishLead(NoLead);
        } catch (...) {
        }
    }
}

}  // namespace

TSegmentedDecode::TSegmentedDecode(std::string sourcePath, int channels, std::int64_t statedFrames,
                                   int segments, std::uint64_t dataOffset, std::uint32_t maxFrames,
                                   bool segmentsSeek, const std::atomic<bool>* cancel)
    : sourcePath(std::move(sourcePath)),
      channels(channels),
      statedFrames(std::max<std::int64_t>(statedFrames, 1)),
      segments(std::max(segments, 1)),
      dataOffset(dataOffset),
      maxFrames(maxFrames),
      segmentsSeek(segmentsSeek),
      cancel(cancel) {}

bool TSegmentedDecode::Run(WorkFileWriter& out, std::atomic<std::int32_t>& progress) {
    Shared shared(sourcePath, channels, statedFrames, dataOffset, maxFrames, out, progress, cancel);
    std::vector<Segment> parts(static_cast<std::size_t>(segments));
    // With start S(i) and length c − k × S(i), S(n) = c × (1 − (1 − k)^n) ÷ k = L; without a
    // prefix to demux (k = 0), c = L ÷ n.
    const double k = segmentsSeek ? 0.0 : PrefixCost;
    const double own = k > 0
                           ? static_cast<double>(statedFrames) * k / (1 - std::pow(1 - k, segments))
                           : static_cast<double>(statedFrames) / segments;
    double start = 0;
    for (int i = 0; i < segments; ++i) {
        Segment& s = parts[static_cast<std::size_t>(i)];
        s.number = i;
        s.startAt = static_cast<std::int64_t>(start);
        start += own - k * start;
        s.endAt = i + 1 < segments ? static_cast<std::int64_t>(start) : -1;
    }
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts.size() - 1);
        try {
            for (std::size_t i = 1; i < parts.size(); ++i)
                threads.emplace_back([&shared, &part = parts[i]] { DecodeSegment(shared, part); });
        } catch (...) {
            // No thread for a segment: those started stop, and the caller decodes in one.
            shared.stop = true;
            DecodeSegment(shared, parts[0]);
            return false;
        }
        DecodeSegment(shared, parts[0]);
    }  // every segment has ended here

    for (const Segment& s : parts)
        if (s.failure) std::rethrow_exception(s.failure);

    // The plan held when the segments tile the output without gap or overlap.
    std::int64_t expected = 0;
    Tindexdata groups;
    std::vector<std::int64_t> firstPositions;
    bool ended = false;  // a segment ended with the file or at the size limit
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Segment& s = parts[i];
        if (!s.opened || !s.plannable) return false;
        if (ended) {
            // Beyond the end: only a segment that never began or stopped at the limit.
            if (s.started && !s.truncated && !truncated) return false;
            continue;
        }
        if (i > 0) {
            if (!s.started) {
                // Begins beyond the end of the file: the one before must have ended with it.
                if (parts[i - 1].endedAtBound) return false;
                ended = true;
                continue;
            }
            // It began with the packet the one before ended at: the same packet by its index,
            // or, where a seek left the index unknown, by its place in the file and its D.
            const Segment& before = parts[i - 1];
            if (s.firstPacket >= 0 ? s.firstPacket != before.endPacket
                                   : s.firstPosition < 0 || s.firstPosition != before.endPosition ||
                                         s.firstStart != before.endStart)
                return false;
            if (s.frames > 0 && s.position != expected) return false;
            firstPositions.push_back(s.firstPosition);
        }
        if (s.stopped && !s.truncated) return false;
        if (s.frames > 0) {
            Tindexdata& own = s.peaks->Finish();
            const auto first = static_cast<std::size_t>(s.peaks->FirstBlock()) * channels;
            std::size_t from = 0;
            if (first + channels == groups.size()) {
                // The block the two segments share.
                for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
                    Tindextype& g = groups[first + c];
                    g.Max = std::max(g.Max, own[c].Max);
                    g.Min = std::min(g.Min, own[c].Min);
                }
                from = static_cast<std::size_t>(channels);
            } else if (first != groups.size()) {
                return false;
            }
            groups.insert(groups.end(), own.begin() + static_cast<std::ptrdiff_t>(from), own.end());
        }
        // The next segment began with a fresh decoder's state: it must be the one this decoder
        // had at the bound.
        if (s.endedAtBound && !s.truncated && !s.noiseUntouched) return false;
        expected += s.frames;
        if (s.truncated) {
            truncated = true;
            ended = true;
        } else if (!s.endedAtBound) {
            ended = true;
        }
    }
    frames = static_cast<std::uint32_t>(expected);
    index = std::move(groups);
    starts = std::move(firstPositions);
    return true;
}

}  // namespace kestrune
