/*
 * Runs the chorus search over a document's audio, or over features already computed. Find reads
 * the working copy in chunks under a shared lock, checking each time that the store and its
 * generation match those seen at construction. It pushes each chunk through the Decimator into the
 * FeatureAnalyzer. Suggest then builds the beat grid, per-beat chroma and loudness, the repeated
 * sections and the choice, and converts the chosen span to frames. Suggest is static and needs no
 * document. Progress rises to 85 % during reading and reaches 100 only when a suggestion is
 * returned.
 */
#include "analysis/ChorusFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <shared_mutex>
#include <vector>

#include "analysis/AudioFeatures.h"
#include "analysis/BeatGrid.h"
#include "analysis/ChorusChoice.h"
#include "analysis/Decimator.h"
#include "analysis/FeatureAnalyzer.h"
#include "analysis/RepeatFinder.h"
#include "document/TLargeFile.h"
#include "document/Twavefile.h"

namespace kestrune {

namespace {

constexpr std::uint32_t kChunkFrames = 16384;
constexpr int kReadingPercent = 85;  // of the progress, the reading and the features
// Beats this far below the loudest frame count as silence.
constexpr float kSilenceBelowPeakDb = 50.0f;
// Shorter than this, a repeated section is taken for part of one (a grid of twice the beats).
constexpr double kShortSectionSeconds = 12.0;

// NaN and values ≤ 0 give 0, and values past the end give `frames`. For example, 1.5 s at 44100 Hz
// gives 66150.
std::uint32_t ToFrames(double seconds, std::uint32_t rate, std::uint32_t frames) {
    const double f = std::round(seconds * rate);
    if (!(f > 0)) return 0;
    return f >= frames ? frames : static_cast<std::uint32_t>(f);
}

std::string Seconds(double s) {
    char text[32];
    // Values within 0.05 of a whole number print without decimals, so 39.97 gives "40 s" and 12.3
    // gives "12.3 s".
    if (std::abs(s - std::round(s)) < 0.05)
        std::snprintf(text, sizeof text, "%.0f s", s);
    else
        std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

ChorusSuggestion Whole(std::uint32_t frames) {
    ChorusSuggestion s;
    s.start = 0;
    s.end = frames;
    s.text = "Shorter than 3 s; the whole file";
    return s;
}

}  // namespace

EAudioChanged::EAudioChanged()
    : std::runtime_error("The audio changed while it was being analysed.") {}

// A non-finite maxSeconds becomes 0, and any value below ShortestSeconds is raised to it, so a NaN
// gives 3 s.
ChorusFinder::ChorusFinder(Twavefile& document, double maxSeconds, ProgressFunction progress)
    : document_(document),
      store_(document.Current()),
      generation_(document.StoreGeneration()),
      frames_(document.Frames()),
      channels_(document.Channels()),
      sampleRate_(document.SampleRate()),
      maxSeconds_(std::max(ShortestSeconds, std::isfinite(maxSeconds) ? maxSeconds : 0.0)),
      progress_(std::move(progress)) {
    // Only mono or stereo audio at a known rate, in a ready and idle document, is accepted.
    if (!document.Ready() || document.Busy() || store_ == nullptr || channels_ == 0 ||
        channels_ > 2 || sampleRate_ == 0)
        throw std::logic_error("There is no audio to analyse.");
    // Frames past the store's samples do not exist.
    frames_ = std::min(frames_, store_->sampleCount() / channels_);
}

void ChorusFinder::Report(int percent) {
    // reported_ starts at −1, so 0 is reported once. Repeated or falling percents are dropped, and
    // the callback only ever sees rising values.
    if (progress_ && percent > reported_) {
        reported_ = percent;
        progress_(percent);
    }
}

std::optional<ChorusSuggestion> ChorusFinder::Find(std::stop_token stop) {
    Report(0);
    // Files shorter than three seconds' worth of frames are suggested whole, without analysis.
    if (frames_ < ShortestSeconds * sampleRate_) {
        Report(100);
        return Whole(frames_);
    }
    Decimator decimator(sampleRate_, channels_);
    FeatureAnalyzer analyzer(decimator.OutputRate());
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames) * channels_);
    std::vector<float> mono(kChunkFrames / decimator.Factor() + decimator.Taps() + 2);
    for (std::uint32_t at = 0; at < frames_;) {
        if (stop.stop_requested()) return std::nullopt;
        const std::uint32_t n = std::min(kChunkFrames, frames_ - at);
        {
            // The shared lock covers only this read. It is released before the decimation and
            // analysis of the chunk.
            std::shared_lock lock(document_.StoreLock());
            // If an edit, Undo or Close has replaced the store or bumped its generation, the read
            // stops here, before touching freed or changed samples.
            if (document_.Current() != store_ || document_.StoreGeneration() != generation_)
                throw EAudioChanged();
            // The last sample index is inclusive: in stereo, at = 0 and n = 16384 read samples 0 …
            // 32767.
            store_->readblock(chunk.data(), at * channels_, (at + n) * channels_ - 1);
        }
        analyzer.Push(mono.data(), decimator.Push(chunk.data(), n, mono.data()));
        at += n;
        // The product is taken in 64 bits because 100 million frames × 85 would overflow 32 bits.
        Report(static_cast<int>(std::uint64_t{at} * kReadingPercent / frames_));
    }
    // Finish flushes the filter's tail, so the last input frames also produce features.
    analyzer.Push(mono.data(), decimator.Finish(mono.data()));
    const AudioFeatures features = analyzer.Finish();
    auto suggestion = Suggest(features, frames_, sampleRate_, maxSeconds_, stop);
    // A stopped search returns nothing and leaves the progress short of 100.
    if (suggestion) Report(100);
    return suggestion;
}

std::optional<ChorusSuggestion> ChorusFinder::Suggest(const AudioFeatures& features,
                                                      std::uint32_t frames,
                                                      std::uint32_t sampleRate, double maxSeconds,
                                                      std::stop_token stop) {
    // The constructor's clamp is repeated here, since Suggest can be called without a finder.
    maxSeconds = std::max(ShortestSeconds, std::isfinite(maxSeconds) ? maxSeconds : 0.0);
    const double duration = static_cast<double>(frames) / sampleRate;
    if (duration < ShortestSeconds || features.chroma.empty()) return Whole(frames);

    const BeatGrid grid = FindBeatGrid(features);
    // The silence floor is 50 dB below the peak but never under −70 dB. A peak of −10 gives −60; a
    // peak of −30 gives −70.
    const float peak = *std::max_element(features.loudness.begin(), features.loudness.end());
    const std::vector<Chroma> beatChroma =
        BeatChroma(features, grid.edges, std::max(-70.0f, peak - kSilenceBelowPeakDb));
    const std::vector<float> beatLoudness = BeatLoudness(features, grid.edges);
    std::vector<bool> barLine(grid.Beats());
    for (std::size_t k = 0; k < barLine.size(); ++k) barLine[k] = grid.IsBarLine(k);
    if (stop.stop_requested()) return std::nullopt;

    RepeatFinder::Settings settings;
    settings.beatsPerBar = BeatGrid::BeatsPerBar;
    // At 120 BPM, 12 s is 24 beats.
    settings.continuedBelow = static_cast<std::size_t>(kShortSectionSeconds * grid.bpm / 60.0);
    const RepeatFinder finder(settings);
    const std::vector<RepeatedSection> sections = finder.Sections(beatChroma, barLine, stop);
    if (stop.stop_requested()) return std::nullopt;
    const std::size_t minBeats = settings.windowBars * settings.beatsPerBar;
    const int chorus = ChorusChoice::ChooseSection(sections, beatLoudness, minBeats);

    ChorusSuggestion s;
    if (chorus >= 0) {
        const RepeatedSection& section = sections[static_cast<std::size_t>(chorus)];
        const BeatSpan o = ChorusChoice::ChooseOccurrence(section, beatLoudness);
        const double start = grid.edges[o.first];
        double end = grid.edges[o.end];
        // The scan runs down from the occurrence's end to the latest bar line within maxSeconds of
        // the start. With none after the first beat, the end is cut at exactly start + maxSeconds.
        if (end - start > maxSeconds) {
            // The last bar line that keeps within the longest length.
            end = start + maxSeconds;
            for (std::size_t k = o.end; k > o.first; --k)
                if (grid.IsBarLine(k) && grid.edges[k] - start <= maxSeconds && k > o.first) {
                    end = grid.edges[k];
                    break;
                }
        }
        s.start = ToFrames(start, sampleRate, frames);
        s.end = ToFrames(end, sampleRate, frames);
        s.repeats = section.repeats;
        s.foundRepeat = true;
        s.text = "Chorus, repeats " + std::to_string(section.repeats) + " times";
    } else {
        // With a 30 s file and a 40 s limit, the window is the whole file and the start clamps to
        // 0.
        const double length = std::min(maxSeconds, duration);
        const auto window = static_cast<std::size_t>(std::lround(length * features.frameRate));
        const std::size_t first = ChorusChoice::LoudestStretch(features.loudness, window);
        const double start = std::clamp(features.FrameSeconds(first), 0.0, duration - length);
        s.start = ToFrames(start, sampleRate, frames);
        s.end = ToFrames(start + length, sampleRate, frames);
        s.text = "No repeat found; the most energetic " + Seconds(length);
    }
    // Never an empty or reversed range.
    if (s.end <= s.start) {
        // Reaching this point needs frames ≥ 3 s of audio, so frames − 1 is a valid start. The end
        // is then one maxSeconds later, clamped to the file, or at least one frame.
        s.start = std::min(s.start, frames - 1);
        s.end = std::min(frames, s.start + ToFrames(maxSeconds, sampleRate, frames));
        if (s.end <= s.start) s.end = s.start + 1;
    }
    return s;
}

}  // namespace kestrune
