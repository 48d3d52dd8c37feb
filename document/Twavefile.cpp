/*
 * Runs a document's audio operations on a worker CThread. RunOperation maps the chosen operation
 * to a procedure and starts it with busy set. OperationDone later joins the worker, settles ready,
 * modified and the source stamp, rewrites the recovery manifest and notifies the listeners. The
 * audio store sits behind storeLock: SetCurrent replaces it whole, and the index rebuild reads it
 * under a shared lock. The recovery manifest lists every working file, so the next start can
 * recover or clean up after a crash.
 */
#include "document/Twavefile.h"

#include "document/EOperationCancelled.h"
#include "document/TIndexBuilder.h"
#include "platform/Config.h"
#include "platform/TempFile.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <shared_mutex>
#include <utility>

namespace kestrune {

namespace {
// Little-endian: bytes 01 02 00 00 read as 0x0201 = 513.
std::uint32_t ReadLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
}  // namespace

Twavefile::Twavefile(UiQueue& ui, IDocumentUI& window, IClipboard* clipboard)
    : ui(ui),
      window(window),
      clipboard(clipboard),
      queueErrors(ui.onCallbackError, [this](const std::string& message) {
          // An error from a queued callback first cancels any capture, then shows the message.
          this->window.CancelCapture();
          this->window.ShowError(message);
      }) {}

// Keeps processing the UI queue in 20 ms waits until busy clears, which OperationDone does. With
// leaveForRecovery set, the manifest is kept for the next start.
Twavefile::~Twavefile() {
    while (busy) ui.waitAndProcess(std::chrono::milliseconds(20));
    if (manifest && leaveForRecovery) manifest->Keep();
}

// Any other operation gives null, which RunProcedure ignores.
Twavefile::Procedure Twavefile::ProcedureOf(TOperation op) {
    switch (op) {
        case TOperation::RebuildIndex:
            return [](Twavefile& d) { d.RebuildIndex(); };
        case TOperation::Load:
            return [](Twavefile& d) { d.Load(); };
        case TOperation::Export:
            return [](Twavefile& d) { d.Export(); };
        case TOperation::Cut:
            return [](Twavefile& d) { d.CutOperation(); };
        case TOperation::Copy:
            return [](Twavefile& d) { d.CopyOperation(); };
        case TOperation::Paste:
            return [](Twavefile& d) { d.PasteOperation(); };
        case TOperation::Delete:
            return [](Twavefile& d) { d.DeleteOperation(); };
        case TOperation::InsertSilence:
            return [](Twavefile& d) { d.InsertSilenceOperation(); };
        case TOperation::Normalize:
            return [](Twavefile& d) { d.NormalizeOperation(); };
        case TOperation::FadeIn:
            return [](Twavefile& d) { d.FadeOperation(true); };
        case TOperation::FadeOut:
            return [](Twavefile& d) { d.FadeOperation(false); };
        case TOperation::Reverse:
            return [](Twavefile& d) { d.ReverseOperation(); };
        case TOperation::Invert:
            return [](Twavefile& d) { d.InvertOperation(); };
        case TOperation::Amplify:
            return [](Twavefile& d) { d.AmplifyOperation(); };
        case TOperation::NormalizeLoudness:
            return [](Twavefile& d) { d.NormalizeLoudnessOperation(); };
        default:
            return nullptr;
    }
}

void Twavefile::RunOperation() {
    if (busy) return;
    RunProcedure(ProcedureOf(operation));
}

void Twavefile::RunProcedure(Procedure procedure) {
    // Only one operation runs at a time. cancelRequested is reset so that a cancel aimed at an
    // earlier operation cannot stop this one.
    if (busy || procedure == nullptr) return;
    busy = true;
    cancelRequested = false;
    worker = std::make_unique<CThread>(procedure, *this);
    worker->Start();
}

void Twavefile::OperationDone() {
    // Without a worker, the completion counts as a success.
    int result = CThread::Succeeded;
    if (worker) {
        worker->Join();
        result = worker->ReturnValue();
        worker.reset();
    }
    busy = false;
    // The flag is read and cleared in one step, so a rollback affects only this completion; ready
    // then depends on whether a store is left.
    if (std::exchange(rolledBack, false)) {
        // A failed edit left the audio as it was before it.
        ready = current != nullptr;
        if (OnAction) OnAction(*this, !undoStack.IsEmpty(), !redoStack.IsEmpty());
    }
    if (result == CThread::Succeeded) {
        ready = true;
        if (operation == TOperation::Load && onLoaded) onLoaded(*this, true);
        if (operation == TOperation::Export && exportName == sourceName) {
            // Kestrune's own save is no change behind its back.
            sourceStamp = StampOf(sourceName);
            // A file with faded edges is not the document's audio: its changes stay unsaved.
            if (rangeStart == 0 && rangeEnd == frames && exportFadeFrames == 0) modified = false;
        }
    }
    SaveManifest();
    if (onReady) onReady(*this, result == CThread::Succeeded);
    // Progress returns to 0 only after the listeners have seen the result.
    progress = 0;
}

void Twavefile::SetCurrent(std::unique_ptr<TLargeFile> store) {
    std::unique_ptr<TLargeFile> old;
    {
        std::unique_lock lock(storeLock);
        old = std::exchange(current, std::move(store));
        // The generation count changes in the same locked step as the store.
        ++storeGeneration;
    }
    // The old store is unmapped and closed outside the lock.
}

void Twavefile::ShowError(const std::string& message) {
    // Marking the worker Failed makes OperationDone report the operation as unsuccessful.
    if (worker) worker->SetReturnValue(CThread::Failed);
    window.CancelCapture();
    window.ShowError(message);
}

void Twavefile::RaiseOnAction(bool canUndo, bool canRedo) {
    ui.invoke([&] {
        if (OnAction) OnAction(*this, canUndo, canRedo);
    });
}

std::string Twavefile::NewWorkFileName() {
    const std::string stored = config.tempfolder;
    if (IsUsableFolder(stored)) return CreateUniqueTempFile(stored);
    // The stored folder stays as the user set it; this run works elsewhere.
    const std::string fallback = SystemTempFolder();
    // The warning is shown at most once per document, while every later file still goes to the
    // fallback folder.
    if (!tempFallbackShown) {
        tempFallbackShown = true;
        const std::string text = "The temporary folder " + stored +
                                 " is missing or not writable. Working files go to " + fallback +
                                 " for now.";
        ui.invoke([this, &text] { window.ShowWarning(text, "Temporary Folder"); });
    }
    return CreateUniqueTempFile(fallback);
}

void Twavefile::ThrowIfCancelled() const {
    if (cancelRequested.load(std::memory_order_relaxed)) throw EOperationCancelled();
}

bool Twavefile::SourceChangedOnDisk() const {
    // Returns false with no source or no recorded stamp, and also when the file has vanished,
    // since only a file that still exists with a different stamp counts.
    if (sourceName.empty() || !sourceStamp.exists) return false;
    const TFileStamp now = StampOf(sourceName);
    return now.exists && now != sourceStamp;
}

void Twavefile::ApplyHeader(const std::uint8_t* h) {
    std::memcpy(header, h, sizeof header);
    // RIFF size minus 36 gives the data bytes. For example, 176436 gives 176400 bytes, which in
    // stereo is 176400 ÷ 4 = 44100 frames, or 1.0 s at 44100 Hz.
    const std::uint32_t dataBytes = ReadLE32(h + 4) - 36;
    channels = ReadLE16(h + 22);
    sampleRate = ReadLE32(h + 24);
    frames = channels == 0 ? 0 : dataBytes / (channels * 2u);
    duration = sampleRate == 0 ? 0.0 : static_cast<double>(frames) / sampleRate;
}

void Twavefile::Close() {
    // Nothing closes while an operation runs. With leaveForRecovery set, only the store is
    // released, and the work file, stacks and manifest stay for recovery.
    if (busy) return;
    ready = false;
    if (onReleasing && current) onReleasing(*this);
    SetCurrent(nullptr);
    if (leaveForRecovery) return;
    if (manifest) manifest->Remove();
    sourceName.clear();
    sourceStamp = {};
    modified = false;
    redoStack.Clear();
    undoStack.Clear();
    artist.clear();
    title.clear();
    album.clear();
    if (!workFile.empty() && ::access(workFile.c_str(), F_OK) == 0) ::unlink(workFile.c_str());
}

void Twavefile::KeepRecoveryManifest(bool offersEdits) {
    manifestOffersEdits = offersEdits;
    // The manifest is created on the first call, in the configured temp folder, and rewritten on
    // every call.
    if (!manifest) manifest = std::make_unique<RecoveryManifest>(config.tempfolder);
    SaveManifest();
}

void Twavefile::LeaveForRecovery() {
    leaveForRecovery = true;
    // A running operation rewrites the manifest as it ends.
    if (!busy) SaveManifest();
}

void Twavefile::Recover(const std::string& file, const std::string& source) {
    if (busy) return;
    recoveringSource = source;
    Open(file);
    // If Open started an operation, recoveringSource stays set for it; otherwise it is cleared at
    // once.
    if (!busy) recoveringSource.clear();
}

void Twavefile::SaveManifest(const std::string& pending) noexcept {
    if (!manifest) return;
    try {
        RecoveryRecord record;
        record.source = sourceName;
        // While an edit runs, Current is still the audio from before it.
        record.modified = manifestOffersEdits && (rollback.begun ? rollback.modified : modified);
        record.current = current ? workFile : std::string();
        // Files are listed as the undo files, the redo files, the work file and then the pending
        // file, so a crash leaves none of them unlisted.
        record.files = undoStack.Names();
        for (auto& name : redoStack.Names()) record.files.push_back(std::move(name));
        if (!workFile.empty()) record.files.push_back(workFile);
        if (!pending.empty()) record.files.push_back(pending);
        manifest->Write(std::move(record), config.tempfolder);
    } catch (...) {
        // Without a manifest the next start cannot clean up after a crash; the work goes on.
    }
}

void Twavefile::RebuildIndex(std::uint32_t keep) {
    const std::uint32_t F = frames;
    const std::uint32_t C = channels;
    if (F <= BlockFrames) {
        // Too short to rebuild: Index and Peak stay as they are, whatever audio they describe.
        indexCurrent = false;
        return;
    }
    progress = 0;
    // Progress is the share of blocks done: with B = 20 blocks and the next frame in block 5, it
    // shows 25 %.
    const std::uint32_t B = F / BlockFrames;
    // The existing index is handed to the builder only while indexCurrent says it matches the
    // audio.
    TIndexBuilder builder(F, C, indexCurrent ? &index : nullptr, keep);
    while (!builder.Complete()) {
        const std::uint32_t b = builder.NextFrame() / BlockFrames;
        progress = static_cast<std::int32_t>(std::uint64_t{b} * 100 / B);
        // A few blocks at a time, so that progress moves.
        const std::uint32_t first = builder.NextFrame();
        // Each pass takes up to 64 blocks, clamped to F, and scans samples first × C to last × C −
        // 1, which are the samples of frames first to last − 1.
        const std::uint32_t last = std::min(F, first + 64 * BlockFrames);
        // The shared lock is held for one pass only, so SetCurrent can replace the store between
        // passes.
        std::shared_lock lock(storeLock);
        current->scan(first * C, last * C - 1,
                      [&builder](const std::int16_t* p, std::uint32_t n) { builder.Add(p, n); });
    }
    TakeIndex(builder);
    progress = 0;
}

void Twavefile::TakeIndex(TIndexBuilder& builder) {
    // The index is swapped in whole, so a reader never sees a half-built one.
    Tindexdata built = builder.TakeIndex();
    std::unique_lock lock(storeLock);
    index.swap(built);
    // The peak is updated under the same lock as the index, so the two always match.
    peak = builder.Peak();
    indexCurrent = true;
}

}  // namespace kestrune
