/*
 * Decodes a source into the working WAV file. The constructor opens the source and fixes the
 * output format: 16-bit samples and at most two channels. Decode writes a 44-byte header whose two
 * size fields are left zero. It then fills the data in one of two ways. When PlannedSegments asks
 * for more than one segment, it uses a segmented decode. Otherwise, or when that plan fails,
 * DecodeInOne pulls floats from the mixer, clamps them, converts them to 16-bit and feeds each
 * block to the peak index. Finish then writes the two sizes.
 */
#include "document/TBASSDecoder.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "document/EOperationCancelled.h"
#include "document/TSegmentedDecode.h"
#include "document/WorkFileWriter.h"

namespace kestrune {

namespace {

// The rounding in FloatToPcm16 relies on doubles being computed in double precision.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use extended precision");

constexpr std::size_t FloatBufferSamples = 10000;
constexpr std::size_t PcmBufferSamples = 10000;

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A segment decoded side by side is at least this long when the count is chosen automatically.
constexpr std::int64_t MinSegmentFrames = 5 * 44100;

}  // namespace

TBASSDecoder::TBASSDecoder(std::string sourcePath, std::string outputPath,
                           std::uint32_t maxFileBytes)
    : sourcePath(std::move(sourcePath)),
      outputPath(std::move(outputPath)),
      maxFileBytes(std::max(maxFileBytes, HeaderBytes)) {
    floatBuffer.resize(FloatBufferSamples);
    pcmBuffer.resize(PcmBufferSamples);

    source = TSourceStream::Open(this->sourcePath, &refusal);
    if (!source) return;
    sourceChannels = source->Channels();

    // blockAlign is 2 bytes per channel, so stereo gives 4, and byteRate at 44100 Hz is 44100 × 4
    // = 176400.
    channels = static_cast<std::uint16_t>(std::min(sourceChannels, 2));
    sampleRate = TMixerStream::Rate;
    bitsPerSample = 16;
    blockAlign = static_cast<std::uint16_t>(channels * 2);
    byteRate = sampleRate * blockAlign;

    peakIndex = std::make_unique<TFilter>(channels);
    title = source->Title();
    artist = source->Artist();
    album = source->Album();
    // Reached only once the source has opened; after the early return peakIndex stays null, so
    // PeakIndex throws.
    isOpen = true;

    mixer = std::make_unique<TMixerStream>(*source, channels);
}

TBASSDecoder::~TBASSDecoder() = default;

TFilter& TBASSDecoder::PeakIndex() {
    if (!peakIndex) throw std::logic_error("the decoder has no peak index: the source is not open");
    return *peakIndex;
}

int TBASSDecoder::PlannedSegments() const {
    // One segment when there is no source, when it does not split exactly, or when it states no
    // length.
    if (!source || !source->SplitsExactly() || source->StatedFrames() <= 0) return 1;
    if (segments > 0) return segments;
    // hardware_concurrency may report 0, hence at least 1. Example: 60 s at 44100 Hz is 2646000
    // frames ÷ 220500 = 12, clamped to 8 on eight cores; a 3 s source gives 0, raised to 1.
    const auto cores = static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(
        std::clamp<std::int64_t>(source->StatedFrames() / MinSegmentFrames, 1, cores));
}

bool TBASSDecoder::Decode(std::atomic<std::int32_t>& progress) {
    progress.store(0, std::memory_order_relaxed);
    if (!source) return false;

    WorkFileWriter out(outputPath);

    std::uint8_t header[HeaderBytes] = {};
    std::memcpy(&header[0], "RIFF", 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    // A fmt chunk of 16 bytes with format tag 1 (PCM); bytes 4 and 40 stay zero until Finish.
    Put32(&header[16], 16);
    Put16(&header[20], 1);
    Put16(&header[22], channels);
    Put32(&header[24], sampleRate);
    Put32(&header[28], byteRate);
    Put16(&header[32], blockAlign);
    Put16(&header[34], bitsPerSample);
    std::memcpy(&header[36], "data", 4);
    out.WriteAt(0, header, HeaderBytes);

    // Room for samples, in whole frames.
    const std::uint32_t maxData = (maxFileBytes - HeaderBytes) / blockAlign * blockAlign;
    // With the default cap and stereo, maxData is (2147483647 − 44) ÷ 4 × 4 = 2147483600 bytes, or
    // 536870900 frames.
    std::uint32_t dataBytes = 0;

    // Reset so SegmentsUsed and SegmentStarts describe this decode even when the segmented plan
    // fails.
    segmentsUsed = 1;
    segmentStarts.clear();
    bool decoded = false;
    if (const int planned = PlannedSegments(); planned > 1) {
        TSegmentedDecode segmented(sourcePath, channels, source->StatedFrames(), planned,
                                   HeaderBytes, maxData / blockAlign, source->SegmentsSeek(),
                                   cancel);
        if (segmented.Run(out, progress)) {
            // The segments report frames, so bytes are frames × blockAlign.
            dataBytes = segmented.Frames() * blockAlign;
            truncated = segmented.Truncated();
            peakIndex->Adopt(segmented.TakeIndex());
            segmentStarts = segmented.SegmentStarts();
            // One start per segment after the first, hence one more segment than starts.
            segmentsUsed = static_cast<int>(segmentStarts.size()) + 1;
            decoded = true;
        } else {
            // The plan did not hold: decoded again on one thread, over what was written.
            out.Truncate(HeaderBytes);
        }
    }
    // Runs when only one segment was planned, or after a failed segmented run whose bytes were cut
    // back to the header.
    if (!decoded) dataBytes = DecodeInOne(out, maxData, progress);

    const std::uint32_t fileBytes = HeaderBytes + dataBytes;
    // Example: a source without samples gives fileBytes 44, a RIFF size of 36 and a data size of
    // 0.
    out.Finish({{4, fileBytes - 8}, {40, fileBytes - HeaderBytes}});
    progress.store(0, std::memory_order_relaxed);
    return true;
}

std::uint32_t TBASSDecoder::DecodeInOne(WorkFileWriter& out, std::uint32_t maxData,
                                        std::atomic<std::int32_t>& progress) {
    WorkFileWriter::Cursor cursor(out, HeaderBytes);
    const std::int64_t length = source->Length();
    // After a segmented attempt progress goes on from where that left it.
    const std::int32_t shown = progress.load(std::memory_order_relaxed);
    std::uint32_t dataBytes = 0;
    // Primed above zero so the loop runs at least once.
    lastPull = 1;
    while (source->IsActive() && lastPull > 0) {
        // Cancellation is seen once per pull, before the next block is asked for.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            throw EOperationCancelled();
        lastPull = mixer->GetData(floatBuffer.data(), PullBytes);
        if (lastPull > 0) {
            // lastPull counts bytes of 4-byte floats: 10000 bytes are 2500 samples.
            blockSamples = static_cast<std::uint32_t>(lastPull) / 4;
            ClampSamples(floatBuffer.data(), blockSamples);
            FloatToPcm16(floatBuffer.data(), pcmBuffer.data(), blockSamples);
            std::uint32_t bytes = 2 * blockSamples;
            // Comparing with the room left, rather than adding first, cannot overflow, since
            // dataBytes never passes maxData.
            if (bytes > maxData - dataBytes) {
                bytes = maxData - dataBytes;
                truncated = true;
            }
            if (bytes > 0) {
                cursor.Append(pcmBuffer.data(), bytes);
                // The peak index sees exactly the bytes written, including a cut last block.
                peakIndex->Add(pcmBuffer.data(), bytes);
                dataBytes += bytes;
            }
        }
        // A length of 0 or less skips progress and avoids dividing by zero.
        if (length > 0) {
            const double done =
                static_cast<double>(source->Position()) / static_cast<double>(length);
            // Never below the value a segmented attempt left: with shown 40 and done 0.25,
            // progress stays 40.
            progress.store(std::max(shown, static_cast<std::int32_t>(done * 100)),
                           std::memory_order_relaxed);
        }
        // Stops right after the first cut block.
        if (truncated) break;
    }
    cursor.Flush();
    return dataBytes;
}

namespace {

// The per-sample steps, applied in runs of a fixed length so that the compiler turns each run
// into vector instructions.
constexpr std::size_t Run = 8;

inline float Clamp(float x) noexcept {
    // A NaN fails both comparisons and so becomes −1.
    return x >= 1.0f ? 1.0f : (x >= -1.0f ? x : -1.0f);
}

inline std::int16_t ToPcm16(float x) noexcept {
    // Adding and taking away 1.5 × 2^52 leaves a double of magnitude below 2^51 rounded to an
    // integer in the current (nearest, ties to even) rounding mode.
    constexpr double RoundingShift = 6755399441055744.0;
    // Example: 0.5 × 32767 = 16383.5 rounds to even, 16384; −1 gives −32767, so the clamped range
    // always fits 16 bits.
    const double scaled = static_cast<double>(x) * 32767.0;
    const double rounded = (scaled + RoundingShift) - RoundingShift;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(rounded));
}

}  // namespace

void TBASSDecoder::ClampSamples(float* samples, std::size_t count) noexcept {
    std::size_t i = 0;
    // Example: count 21 gives two runs of 8, then 5 single samples.
    for (; i + Run <= count; i += Run)
        for (std::size_t k = 0; k < Run; ++k) samples[i + k] = Clamp(samples[i + k]);
    for (; i < count; ++i) samples[i] = Clamp(samples[i]);
}

void TBASSDecoder::FloatToPcm16(const float* samples, std::int16_t* out,
                                std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + Run <= count; i += Run)
        for (std::size_t k = 0; k < Run; ++k) out[i + k] = ToPcm16(samples[i + k]);
    for (; i < count; ++i) out[i] = ToPcm16(samples[i]);
}

}  // namespace kestrune
