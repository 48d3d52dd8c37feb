#pragma once

// Finds a song's chorus in the document's working copy and suggests it as the fragment: the
// most repeated section (among equals, the more energetic), its first whole occurrence, from the
// bar line where it starts to the one where it ends, at most `maxSeconds` long.
//
// The analysis reads the working copy a chunk at a time, mixes it to mono at about 11025 Hz
// (Decimator), computes chroma, timbre and onsets (FeatureAnalyzer), the beat and bar grid
// (BeatGrid), the repeated sections (RepeatFinder) and the choice (ChorusChoice). When nothing
// repeats (speech, noise, a steady tone, silence) it suggests the most energetic stretch of
// `maxSeconds` and says it found no repeat; a file shorter than ShortestSeconds is suggested
// whole.
//
// Threads. Construct it on the UI thread while the document is Ready and not Busy; then Find
// runs once on a thread of the caller's own (the window's analysis thread, or the command line's
// main thread), while the UI thread goes on. The finder never makes the document busy: it holds
// the document's StoreLock shared around each chunk it reads, never across the analysis, and
// reads through TLargeFile::readblock, which leaves the store's window to the UI thread's readers.
// If the document's audio is replaced or released meanwhile (an edit, Undo, Close), the next
// read notices (StoreGeneration) and Find raises EAudioChanged. The progress callback runs on
// Find's thread. The document must outlive Find.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace kestrune {

class Twavefile;
class TLargeFile;
struct AudioFeatures;

struct ChorusSuggestion {
    std::uint32_t start = 0;  // frames: [start, end), 0 ≤ start < end ≤ the document's Frames
    std::uint32_t end = 0;
    int repeats = 0;  // how often the chorus is heard; 0 when no repeat was found
    bool foundRepeat = false;
    std::string text;  // what was found, one short line: "Chorus, repeats 3 times"
};

// The audio the finder was reading was replaced or released.
class EAudioChanged : public std::runtime_error {
  public:
    EAudioChanged();
};

class ChorusFinder {
  public:
    static constexpr double ShortestSeconds = 3.0;
    static constexpr double RingtoneSeconds = 40.0;  // an iPhone's longest ringtone
    // Percent done, 0 … 100, rising.
    using ProgressFunction = std::function<void(int)>;

    // UI thread. `maxSeconds`: the longest suggestion (above 0; ShortestSeconds at the least is
    // used). Raises std::logic_error when the document holds no ready audio or is busy.
    ChorusFinder(Twavefile& document, double maxSeconds = RingtoneSeconds,
                 ProgressFunction progress = {});
    ChorusFinder(const ChorusFinder&) = delete;
    ChorusFinder& operator=(const ChorusFinder&) = delete;

    // The analysis thread, once. Nothing when `stop` was requested before it ended; raises
    // EAudioChanged, or the store's read error.
    std::optional<ChorusSuggestion> Find(std::stop_token stop = {});

    // The analysis after the reading, for `frames` frames at `sampleRate` described by
    // `features`. Nothing when `stop` was requested.
    static std::optional<ChorusSuggestion> Suggest(const AudioFeatures& features,
                                                   std::uint32_t frames, std::uint32_t sampleRate,
                                                   double maxSeconds, std::stop_token stop = {});

  private:
    void Report(int percent);

    Twavefile& document_;
    TLargeFile* store_;
    std::uint64_t generation_;
    std::uint32_t frames_;
    std::uint16_t channels_;
    std::uint32_t sampleRate_;
    double maxSeconds_;
    ProgressFunction progress_;
    int reported_ = -1;
};

}  // namespace kestrune
