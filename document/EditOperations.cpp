// The edit transaction and the edits that change the document's length, with the clipboard
// exchange of Copy, Cut and Paste.

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/PcmResampler.h"
#include "document/ClipboardWave.h"
#include "document/TIndexBuilder.h"
#include "document/Twavefile.h"
#include "platform/OsError.h"

namespace kestrune {

namespace {

void AddLE32(std::uint8_t* p, std::uint32_t delta) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    v += delta;
    std::memcpy(p, &v, 4);
}

constexpr const char* kRefusedPaste =
    "The clipboard's audio is not PCM or float wave data that Kestrune can read. Nothing was "
    "pasted.";

// Opens the clipboard through the UI thread for the life of the object.
class ClipboardSession {
  public:
    ClipboardSession(UiQueue& ui, IClipboard* clipboard) : ui(ui), clipboard(clipboard) {
        if (clipboard != nullptr) ui.invoke([&] { open = clipboard->Open(); });
    }
    ~ClipboardSession() {
        if (open) ui.invoke([this] { clipboard->Close(); });
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;

    bool isOpen() const { return open; }
    template <typename F>
    auto run(F&& f) {
        decltype(f(*clipboard)) result{};
        ui.invoke([&] { result = f(*clipboard); });
        return result;
    }

  private:
    UiQueue& ui;
    IClipboard* clipboard;
    bool open = false;
};

// Frames a paste converts at a time: it holds this many in memory, not the clipboard's audio a
// second time.
constexpr std::uint32_t kPasteBlockFrames = 65536;

// Writes the clipboard's audio, converted to the document's layout (and, with `resampler`, its
// rate), to `a` frames of `target` from frame `p`, a block at a time; progress goes from 30 to
// 60. Frames past `a` are dropped; frames short of it (FFmpeg's own engine, where libsoxr is
// missing, ends a little early) stay silent, as the new store reads as zero.
void PutPastedAudio(TLargeFile& target, const TClipboardWave& wave, PcmResampler* resampler,
                    std::uint16_t channels, std::uint32_t p, std::uint32_t a,
                    std::atomic<std::int32_t>& progress) {
    std::vector<std::int16_t> converted(std::size_t{kPasteBlockFrames} * channels);
    std::uint32_t written = 0;
    const auto put = [&](const std::int16_t* samples, std::uint32_t n) {
        n = std::min(n, a - written);
        if (n == 0) return;
        target.putblock(samples, (p + written) * channels, (p + written + n) * channels - 1);
        written += n;
        progress = 30 + static_cast<std::int32_t>(30ull * written / a);
    };
    if (resampler == nullptr) {
        for (std::uint32_t at = 0; at < wave.frames;) {
            const std::uint32_t n = std::min(kPasteBlockFrames, wave.frames - at);
            ConvertClipboardFrames(wave, at, n, channels, converted.data());
            put(converted.data(), n);
            at += n;
        }
        return;
    }
    constexpr int room = static_cast<int>(kPasteBlockFrames);
    std::vector<std::int16_t> resampled(std::size_t{kPasteBlockFrames} * channels);
    const auto step = static_cast<std::uint32_t>(resampler->InputStep(room));
    for (std::uint32_t at = 0; at < wave.frames;) {
        const std::uint32_t n = std::min(step, wave.frames - at);
        ConvertClipboardFrames(wave, at, n, channels, converted.data());
        int got = resampler->Convert(converted.data(), static_cast<int>(n), resampled.data(), room);
        // What did not fit comes out before more goes in, so the converter holds little.
        while (got > 0) {
            put(resampled.data(), static_cast<std::uint32_t>(got));
            got = resampler->Convert(converted.data(), 0, resampled.data(), room);
        }
        at += n;
    }
    for (int got; (got = resampler->Drain(resampled.data(), room)) > 0;)
        put(resampled.data(), static_cast<std::uint32_t>(got));
}

}  // namespace

// --- Requests ---

bool Twavefile::StartRangeEdit(TOperation op, std::uint32_t start, std::uint32_t end) {
    if (busy || start > end || end > frames) return false;
    rangeStart = start;
    rangeEnd = end;
    return StartEdit(op);
}

bool Twavefile::StartEdit(TOperation op) {
    if (busy || !ready || !current) return false;
    operation = op;
    RunOperation();
    return true;
}

void Twavefile::Delete(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::Delete, start, end);
}

void Twavefile::Cut(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::Cut, start, end);
}

void Twavefile::Copy(std::uint32_t start, std::uint32_t end) {
    StartRangeEdit(TOperation::Copy, start, end);
}

void Twavefile::Paste(std::uint32_t position) {
    if (busy || position > frames) return;
    rangeStart = position;
    StartEdit(TOperation::Paste);
}

void Twavefile::InsertSilence(std::uint32_t position, std::uint32_t length) {
    if (busy || position > frames) return;
    rangeStart = position;
    silenceLength = length;
    StartEdit(TOperation::InsertSilence);
}

// --- The transaction (worker thread) ---

void Twavefile::BeginTransaction() {
    rollback.begun = true;
    rollback.released = false;
    rollback.modified = modified;
    std::memcpy(rollback.header, header, sizeof header);
    ready = false;
    TakeSnapshot();
}

void Twavefile::CreateTarget(std::uint32_t newFrames) {
    const std::string fresh = NewWorkFileName();
    // Listed before it is written, so that a crash leaves no file nobody knows about.
    SaveManifest(fresh);
    workFile = fresh;
    targetFile = workFile;
    const std::uint64_t bytes = TLargeFile::HeaderSize + 2ull * channels * newFrames;
    if (bytes > std::numeric_limits<std::uint32_t>::max()) RaiseOSError(EFBIG, workFile);
    target = std::make_unique<TLargeFile>(workFile, true, static_cast<std::uint32_t>(bytes));
    const std::uint32_t delta = 2u * channels * (newFrames - frames);  // modulo 2^32
    AddLE32(header + 4, delta);
    AddLE32(header + 40, delta);
    target->writeheader(header);
}

void Twavefile::CommitTransaction(std::uint32_t newFrames, bool reportsProgress,
                                  TIndexBuilder* built, std::uint32_t keep) {
    frames = newFrames;
    duration = sampleRate == 0 ? 0.0 : static_cast<double>(frames) / sampleRate;
    rollback.released = true;
    SetCurrent(nullptr);
    target.reset();
    targetFile.clear();
    SetCurrent(std::make_unique<TLargeFile>(workFile, false));
    // Without history the replaced audio is no longer needed by anyone.
    if (!keepsHistory) undoStack.Clear();
    if (reportsProgress) progress = 100;
    if (built != nullptr && built->Complete() && frames > BlockFrames)
        TakeIndex(*built);
    else
        RebuildIndex(keep);
    // Committed: what was undone before this edit can no longer be redone.
    redoStack.Clear();
    rollback.begun = false;
    ready = true;
    RaiseOnAction(true, false);
}

void Twavefile::AbandonTransaction() noexcept {
    target.reset();
    if (!targetFile.empty()) ::unlink(targetFile.c_str());
    targetFile.clear();
    if (!rollback.begun) return;
    rollback.begun = false;
    // The snapshot on top of the undo stack is the audio before the edit.
    const std::string before = undoStack.Pop();
    if (rollback.released) {
        // The commit had let the old audio go (and may have opened the new file): the new file
        // goes, the old one is reopened below.
        SetCurrent(nullptr);
        if (workFile != before) ::unlink(workFile.c_str());
    }
    workFile = before;
    modified = rollback.modified;
    ApplyHeader(rollback.header);
    if (!current) {
        try {
            SetCurrent(std::make_unique<TLargeFile>(workFile, false));
            indexCurrent = false;
            RebuildIndex();
        } catch (...) {
            SetCurrent(nullptr);
            return;
        }
    }
    rolledBack = true;
}

void Twavefile::CopyHead(std::uint32_t s) {
    target->copyfrom(*current, 0, static_cast<std::int32_t>(s * channels), 0);
}

void Twavefile::CopyTail(std::uint32_t u, std::uint32_t v) {
    target->copyfrom(*current, u * channels, static_cast<std::int32_t>((frames - u) * channels),
                     v * channels);
}

// --- Edits ---

void Twavefile::DeleteOperation() {
    const std::uint32_t s = rangeStart, e = rangeEnd;
    BeginTransaction();
    CreateTarget(frames - (e - s));
    CopyHead(s);
    CopyTail(e, s);
    CommitTransaction(frames - (e - s), false, nullptr, s / BlockFrames);
}

void Twavefile::CutOperation() {
    CopyToClipboard(rangeStart, rangeEnd);
    DeleteOperation();
}

void Twavefile::InsertSilenceOperation() {
    const std::uint32_t p = rangeStart, n = silenceLength;
    if (std::uint64_t{frames} + n > std::numeric_limits<std::uint32_t>::max())
        RaiseOSError(EFBIG, workFile);
    BeginTransaction();
    CreateTarget(frames + n);
    CopyHead(p);
    // The silence is already there: a new store's length is set and its blocks reserved, and
    // both read as zero.
    CopyTail(p, p + n);
    CommitTransaction(frames + n, false, nullptr, p / BlockFrames);
}

void Twavefile::PasteOperation() {
    // The block shares the clipboard's storage and outlives the session: the samples are read
    // where they lie, with the clipboard free again.
    std::unique_ptr<SharedClipboardBlock> block;
    {
        ClipboardSession session(ui, clipboard);
        if (!session.isOpen() || !session.run([](IClipboard& c) { return c.HasWaveData(); }))
            return;
        block = session.run([](IClipboard& c) { return c.ReadWave(); });
    }
    const auto wave = ReadClipboardWave(block ? block->Bytes() : std::span<const std::uint8_t>{});
    if (!wave) {
        ui.invoke([this] { window.ShowWarning(kRefusedPaste, "Paste"); });
        return;
    }
    // Another program's rate becomes the document's, so duration and pitch stay.
    const bool resamples = wave->frames > 0 && sampleRate != 0 && wave->rate != sampleRate;
    const std::uint64_t pasted =
        resamples ? PcmResampler::OutputFrames(wave->frames, static_cast<int>(wave->rate),
                                               static_cast<int>(sampleRate))
                  : wave->frames;
    const std::uint32_t p = rangeStart;
    // Wave data without a frame changes nothing: no new working copy, no undo step.
    if (pasted == 0) return;
    if (frames + pasted > std::numeric_limits<std::uint32_t>::max()) RaiseOSError(EFBIG, workFile);
    const auto a = static_cast<std::uint32_t>(pasted);
    std::optional<PcmResampler> resampler;
    if (resamples)
        resampler.emplace(channels, static_cast<int>(wave->rate), static_cast<int>(sampleRate));
    BeginTransaction();
    CreateTarget(frames + a);
    progress = 5;
    CopyHead(p);
    progress = 30;
    PutPastedAudio(*target, *wave, resampler ? &*resampler : nullptr, channels, p, a, progress);
    progress = 60;
    CopyTail(p, p + a);
    CommitTransaction(frames + a, true, nullptr, p / BlockFrames);
}

void Twavefile::CopyOperation() {
    CopyToClipboard(rangeStart, rangeEnd);
}

void Twavefile::CopyToClipboard(std::uint32_t start, std::uint32_t end) {
    // Refused before the block is allocated (and before a Cut deletes anything).
    const std::uint64_t bytes = ClipboardWaveHeaderSize + std::uint64_t{end - start} * channels * 2;
    if (bytes > clipboardLimit) {
        constexpr std::uint64_t MB = 1024 * 1024;
        throw std::runtime_error("The selection is too long for the clipboard: " +
                                 std::to_string((bytes + MB - 1) / MB) +
                                 " MB of audio, and the clipboard carries at most " +
                                 std::to_string(clipboardLimit / MB) +
                                 " MB. Select a shorter part, or save the selection as a file.");
    }
    {
        ClipboardSession session(ui, clipboard);
        if (session.isOpen()) {
            // Built once, in the clipboard's own storage, which the clipboard then keeps.
            std::unique_ptr<ClipboardBlock> block;
            try {
                block = clipboard->NewWave(ClipboardWaveSize(channels, end - start));
            } catch (const std::bad_alloc&) {
                throw std::runtime_error("Could not allocate memory for clipboard.");
            }
            PutClipboardWaveHeader(block->Bytes(), header, channels, end - start);
            progress = 5;
            if (end > start) {
                std::shared_lock lock(storeLock);
                current->getblock(ClipboardWaveSamples(block->Bytes()), start * channels,
                                  end * channels - 1);
            }
            session.run([&block](IClipboard& c) { return c.WriteWave(std::move(block)); });
        }
    }
    progress = 0;
}

}  // namespace kestrune
