#pragma once

// The open audio document: a 16-bit PCM working WAV file in the temporary folder, read through a
// read-only sample store, with its header, format, peak index, tags, undo history and flags.
//
// Threads. Requests, Close, Undo, Redo and every callback run on the UI thread (the thread that
// owns the UiQueue). Operations (load, edits, effects, copy, rebuild, export) run one at a time
// on a worker thread (CThread) started per operation; the worker waits for PlaybackIdle first.
// Busy is UI-thread only; Ready and Progress are atomics the worker writes and the UI reads.
// Readers on the UI thread (view, player) touch Current and Index only while Ready is true.
//
// StoreLock() guards Current, Index and Peak. Every reader holds it shared around each read pass:
// the player, the view, and the worker's rebuild, copy and export, so all of them read at the
// same time. (An edit reads Current while the document is not Ready; only the edit itself
// replaces it.) Only the replacement or release of Current and the swap of a new Index take it
// exclusively, and those are short (no waiting on the UI thread inside), so a UI-thread reader
// may simply block on it. A thread never takes it again while it holds it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "codec/AudioTags.h"
#include "document/CThread.h"
#include "document/IDocumentUI.h"
#include "document/LoudnessMeter.h"
#include "document/RecoveryManifest.h"
#include "document/TFilter.h"
#include "document/TLargeFile.h"
#include "document/TStack.h"
#include "platform/FileStatus.h"
#include "platform/IClipboard.h"
#include "platform/ScopedCallback.h"
#include "platform/UiQueue.h"

namespace kestrune {

enum class TOperation : int {
    None = 0,
    RebuildIndex = 1,
    Load = 2,
    Cut = 5,
    Copy = 6,
    Paste = 7,
    Delete = 8,
    InsertSilence = 9,
    Normalize = 10,
    FadeIn = 11,
    FadeOut = 12,
    Reverse = 13,
    Invert = 14,
    Amplify = 15,
    Export = 16,
    NormalizeLoudness = 17,
};

class Twavefile;
class TIndexBuilder;
// onLoaded: (document, true). onReady: (document, whether the operation succeeded).
using TDocumentEvent = std::function<void(Twavefile&, bool)>;
// OnAction: (document, can undo, can redo).
using TActionEvent = std::function<void(Twavefile&, bool, bool)>;

class Twavefile {
  public:
    // `ui` delivers calls to the UI thread; `window` shows the document's messages; `clipboard`
    // (optional) is the system clipboard for Copy, Cut and Paste — without one they find it
    // unavailable. For its life the document is `ui`'s onCallbackError: an exception thrown by
    // a call the queue runs (a callback of the document, among others) is shown by
    // window.ShowError, and the queue goes on.
    Twavefile(UiQueue& ui, IDocumentUI& window, IClipboard* clipboard = nullptr);
    // Waits (pumping the UI queue) for a running operation to end. Neither closes Current nor
    // deletes files: Close does that.
    ~Twavefile();
    Twavefile(const Twavefile&) = delete;
    Twavefile& operator=(const Twavefile&) = delete;

    // --- Requests (UI thread). A request while Busy changes nothing. ---

    // Loads `fileName` (a full path) into a new working file; the file itself is never changed.
    // What the document holds (audio, undo history, SourceName, Modified) stays until the new
    // audio has loaded, and then goes. A file that cannot be read says why (not found,
    // permission denied, not a regular file; a sample rate or a channel count Kestrune does not
    // convert), one that cannot be decoded shows "Could not import audio file. Format not
    // supported or file broken"; either way the new working file is deleted and the document
    // stays as it was (not ready when it held nothing).
    void Open(const std::string& fileName);

    // Exports frames [start, end) of the audio to `fileName`, in the format its extension names
    // (".m4r" or ".m4a" AAC ringtone, ".ogg" Vorbis, ".mp3", ".wav" working format; case does
    // not matter; the extension is the file name from its last dot on). Returns whether the
    // Export started: not while busy or not ready, not for another extension, and not for a
    // range outside 0 ≤ start ≤ end ≤ Frames. An empty range (start = end) is refused with an
    // error message. A successful Export of the whole document over SourceName clears Modified
    // and keeps the source's tags (title, artist, album); a ringtone or any other part or file
    // leaves Modified (the document itself is not saved by them) and is tagged with `title`
    // (when empty, the output's file name without its extension) and the source's artist.
    // `edgeFadeFrames` > 0 fades the written audio in over its first and out over its last
    // min(edgeFadeFrames, end − start) frames, as FadeIn and then FadeOut over them would
    // (EdgeFades); the document's audio stays as it is, and such a file is never a save of the
    // document (Modified stays). A refused Export changes nothing.
    bool SaveRange(const std::string& fileName, std::uint32_t start, std::uint32_t end,
                   const std::string& title = {}, std::uint32_t edgeFadeFrames = 0);
    // An Export over an existing file writes through a symbolic link to its target (in the
    // target's folder), gives the new file the old one's mode (and owner where permitted), and
    // fails with a message, leaving the file alone, when it is read-only (by its mode bits) or
    // has more than one hard link.
    // Exports the whole document, with the source's tags, over SourceName when its extension is
    // one a document is saved back into (IsExportExtension: ".m4r", ".wav", ".mp3").
    bool Save();
    // UI thread: whether the file at SourceName is no longer the one the document last loaded
    // or saved there (another program replaced or changed it: its inode, size or modification
    // time differ), so that a Save would overwrite changes made behind Kestrune's back. False
    // when it no longer exists and after SetSourceName (a new name holds nothing of ours).
    bool SourceChangedOnDisk() const;
    // Names the file Save writes (Save As). Ignored while Busy.
    void SetSourceName(const std::string& fileName);

    // --- Undo history. Undo and Redo swap the working file at once and rebuild the index on the
    // worker; the document stays ready. Nothing happens while busy or with an empty stack.
    // A file that cannot be reopened leaves the document not ready, with the error shown.
    void Undo();
    void Redo();

    // --- Edits and effects. Frame ranges are half-open, [start, end), with
    // 0 ≤ start ≤ end ≤ Frames; positions lie in 0 … Frames. A request on a document that is
    // not ready, or with arguments outside these bounds, starts nothing. Each edit writes a new
    // working file and leaves the old one on the undo stack.
    void Delete(std::uint32_t start, std::uint32_t end);
    // The largest wave block Copy and Cut put on the clipboard, header included; a longer range
    // is refused with a message before any memory is taken for it. UI thread, while not Busy.
    static constexpr std::uint64_t DefaultClipboardLimit = std::uint64_t{1} << 30;  // 1 GiB
    void SetClipboardLimit(std::uint64_t bytes) noexcept { clipboardLimit = bytes; }
    // Copies [start, end) to the clipboard, then deletes it.
    void Cut(std::uint32_t start, std::uint32_t end);
    // Puts [start, end) on the clipboard as a WAV image; changes nothing in the document.
    void Copy(std::uint32_t start, std::uint32_t end);
    // Inserts the clipboard's wave data before frame `position` (nothing when it holds none, or
    // data ReadClipboardWave cannot read); its channel count, sample format and rate are
    // converted to the document's, so its duration and pitch stay.
    void Paste(std::uint32_t position);
    // Inserts `length` frames of silence before frame `position`.
    void InsertSilence(std::uint32_t position, std::uint32_t length);
    // Quarter-sine fades over [start, end).
    void FadeIn(std::uint32_t start, std::uint32_t end);
    void FadeOut(std::uint32_t start, std::uint32_t end);
    // Scales the whole document so that Peak becomes `percent` % of 32768 (saturating at the
    // 16-bit limits; nothing changes when Peak is 0).
    void Normalize(std::int32_t percent);
    // Multiplies every sample by percent / 100 (single precision), truncating, clipped to
    // −32767 … 32767.
    void Amplify(std::uint32_t percent);
    void Reverse();
    // Negates every sample in 16-bit arithmetic (−32768 stays −32768).
    void Invert();
    // The same four over frames [start, end) only; the rest stays as it is. Normalize scales to
    // the range's own peak (its largest positive sample).
    void Normalize(std::int32_t percent, std::uint32_t start, std::uint32_t end);
    void Amplify(std::uint32_t percent, std::uint32_t start, std::uint32_t end);
    void Reverse(std::uint32_t start, std::uint32_t end);
    void Invert(std::uint32_t start, std::uint32_t end);

    // Any thread: asks the running operation to stop at its next block. It then ends as a
    // failure without an error message (onReady reports false), leaves no output and deletes
    // the working file it began; the document keeps the audio it had. Nothing when none runs.
    void Cancel() noexcept { cancelRequested = true; }
    // UI thread, while not Busy: with false, each edit deletes the working file it replaced
    // instead of keeping it for Undo (a front end that never undoes keeps one working copy).
    void SetKeepsHistory(bool keep) noexcept { keepsHistory = keep; }

    // Measures [start, end) by EBU R128 and multiplies it by the one gain that brings its
    // integrated loudness to `targetLufs`, unless that would lift its true peak above
    // LoudnessCeiling: the gain then stops at the ceiling. Samples are rounded and saturate.
    // Audio that cannot be measured (silence, under 400 ms) is left as it is. LoudnessChange
    // tells what was done once the operation has ended.
    void NormalizeLoudness(std::uint32_t start, std::uint32_t end, double targetLufs);
    static constexpr double LoudnessCeiling = -1.0;  // dBTP
    struct LoudnessChangeResult {
        Loudness before;        // the range as it was
        double gainDb = 0;      // what it was multiplied by
        bool limited = false;   // the true-peak ceiling stopped the gain short of the target
        double targetLufs = 0;  // what was asked for
    };
    // The last NormalizeLoudness (UI thread, once it has ended).
    const LoudnessChangeResult& LoudnessChange() const noexcept { return loudnessChange; }

    // Not ready; releases Current; clears SourceName, Modified, both undo stacks (deleting
    // their files), Title, Artist and Album; deletes WorkFile. Does nothing while Busy. After
    // LeaveForRecovery, the files and the recovery manifest stay on disk.
    void Close();

    // --- Recovery (UI thread) ---

    // From now on the document keeps a recovery manifest (RecoveryManifest) in the temporary
    // folder: rewritten after every operation, undo and redo, and while an operation makes a
    // file (so that a crash leaves nothing unlisted), deleted by Close and by the destructor.
    // A manifest that cannot be written is skipped silently: recovery is a safety net. With
    // `offersEdits` false (a command-line job, whose edits nobody would want back) the manifest
    // never records unsaved edits: after a crash only its files are cleaned up.
    void KeepRecoveryManifest(bool offersEdits = true);
    // The program ends with the edits kept for the next start: Close and the destructor leave
    // the working files and the manifest.
    void LeaveForRecovery();
    // Opens `workFile` (a working file a crashed process left, see RecoveryManifest) like Open,
    // and once it has loaded names the document `source` and marks it Modified.
    void Recover(const std::string& workFile, const std::string& source);

    // --- Callbacks (run on the UI thread; an empty slot is skipped). ---
    TDocumentEvent onLoaded;
    TDocumentEvent onReady;
    TActionEvent OnAction;
    // Called on the UI thread right before Undo, Redo or Close release Current, so that a player
    // streaming from it can stop first.
    std::function<void(Twavefile&)> onReleasing;

    // --- State ---
    bool Ready() const noexcept { return ready.load(); }
    bool Busy() const noexcept { return busy; }
    bool Modified() const noexcept { return modified; }
    std::int32_t Progress() const noexcept { return progress.load(); }
    std::uint32_t Frames() const noexcept { return frames; }
    std::uint16_t Channels() const noexcept { return channels; }
    std::uint32_t SampleRate() const noexcept { return sampleRate; }
    double Duration() const noexcept { return duration; }
    const std::string& Title() const noexcept { return title; }
    const std::string& Artist() const noexcept { return artist; }
    const std::string& Album() const noexcept { return album; }
    const std::string& SourceName() const noexcept { return sourceName; }
    const std::string& WorkFile() const noexcept { return workFile; }
    const Tindexdata& Index() const noexcept { return index; }
    std::int16_t Peak() const noexcept { return peak; }
    // The read-only store on WorkFile; null before the first load and after Close.
    TLargeFile* Current() noexcept { return current.get(); }
    // Changes whenever Current is replaced or released, so a reader that kept the store can tell
    // it is still the same one (a new store may reuse the old one's address).
    std::uint64_t StoreGeneration() const noexcept { return storeGeneration.load(); }
    const TStack& UndoStack() const noexcept { return undoStack; }
    const TStack& RedoStack() const noexcept { return redoStack; }
    TOperation Operation() const noexcept { return operation; }
    // The file the running (or last) Load reads or Export writes; UI thread.
    const std::string& OperationFile() const noexcept {
        return operation == TOperation::Load ? loadingName : exportName;
    }

    // Shared by each read pass of Current, Index or Peak (any thread); exclusive only while
    // Current is replaced or released and while a new Index is put in place.
    std::shared_mutex& StoreLock() noexcept { return storeLock; }

  private:
    friend class CThread;
    friend struct TwavefileTestAccess;

    using Procedure = void (*)(Twavefile&);
    static Procedure ProcedureOf(TOperation op);

    void RunOperation();
    void RunProcedure(Procedure procedure);
    void OperationDone();
    void ShowError(const std::string& message);
    void ApplyHeader(const std::uint8_t* header);
    // Rewrites the recovery manifest (when kept) with the document's files and `pending`, a file
    // an operation is making. UI thread between operations, the worker during one.
    void SaveManifest(const std::string& pending = {}) noexcept;
    // Replaces (or, with nullptr, releases) Current, holding StoreLock exclusively. The caller
    // must not hold StoreLock.
    void SetCurrent(std::unique_ptr<TLargeFile> store);
    // Hands a callback raised on the worker to the UI thread and waits for it.
    void RaiseOnAction(bool canUndo, bool canRedo);
    // Worker thread: a new working file in config.tempfolder, or, when that folder is missing
    // or not writable, in the system temporary folder, saying so the first time.
    std::string NewWorkFileName();
    // Worker thread: raises EOperationCancelled once Cancel was asked for.
    void ThrowIfCancelled() const;

    // Operation procedures (worker thread).
    // Recomputes Index and Peak from Current. Groups before block `keep` are taken over from the
    // present index when it describes Current's audio up to there.
    void RebuildIndex(std::uint32_t keep = 0);
    void TakeIndex(TIndexBuilder& builder);
    void Load();
    void Export();
    bool StartExport();
    void CopyOperation();
    void CutOperation();
    void PasteOperation();
    void DeleteOperation();
    void InsertSilenceOperation();
    void FadeOperation(bool in);
    void NormalizeOperation();
    void AmplifyOperation();
    void ReverseOperation();
    void InvertOperation();
    // Whether the running effect covers the whole document (rangeStart = 0, rangeEnd = frames).
    bool WholeRange() const noexcept;
    // Rewrites [rangeStart, rangeEnd) chunk by chunk through `change` (the interleaved samples
    // of `count` frames), copying the rest, and commits the transaction (worker thread).
    void RewriteRange(const std::function<void(std::int16_t* samples, std::size_t count)>& change);
    void NormalizeLoudnessOperation();

    // Undo history (UndoHistory.cpp).
    void TakeSnapshot();
    // UI thread: pushes WorkFile onto `pushOnto`, takes the working file from the top of
    // `popFrom` and reopens Current on it.
    void SwapWorkFile(TStack& pushOnto, TStack& popFrom);

    // The edit transaction (EditOperations.cpp). Begin: not ready, snapshot. CreateTarget: a new
    // working file of `newFrames` frames behind the adjusted header, open as Target. Commit: the
    // new length, Target becomes Current, the index rebuilt, ready again, OnAction.
    void BeginTransaction();
    void CreateTarget(std::uint32_t newFrames);
    // `built` holds the new index when the operation built it while writing; otherwise the index
    // is rebuilt from the new file, taking over the groups before block `keep`.
    void CommitTransaction(std::uint32_t newFrames, bool reportsProgress,
                           TIndexBuilder* built = nullptr, std::uint32_t keep = 0);
    // Worker thread, after an operation failed: releases Target and deletes the working file the
    // edit began, so that it holds no disk space. An edit that had begun is undone: WorkFile,
    // the header, the length, Modified and the undo stack are as before it, and the old audio
    // is Current again (reopened when the commit had already let it go), so the document is
    // ready once OperationDone runs. Only a store that cannot be reopened leaves it not ready.
    void AbandonTransaction() noexcept;
    // Copies frames [0, s) of Current to Target, and frames [u, F) of Current to Target from v.
    void CopyHead(std::uint32_t s);
    void CopyTail(std::uint32_t u, std::uint32_t v);
    // Starts `op` when the document may be edited and nothing runs.
    bool StartEdit(TOperation op);
    // Starts `op` on [start, end) when the range lies in the document.
    bool StartRangeEdit(TOperation op, std::uint32_t start, std::uint32_t end);
    // The Copy procedure, shared by Copy and Cut.
    void CopyToClipboard(std::uint32_t start, std::uint32_t end);

    UiQueue& ui;
    IDocumentUI& window;
    IClipboard* clipboard;

    TStack undoStack;
    TStack redoStack;
    TOperation operation = TOperation::None;
    std::uint8_t header[TLargeFile::HeaderSize] = {};
    std::string workFile;
    std::uint32_t amplifyPercent = 0;
    std::uint32_t rangeStart = 0;
    std::uint32_t rangeEnd = 0;
    std::uint32_t silenceLength = 0;
    std::string exportName;
    AudioTags exportTags;                // what the running Export writes into the file
    std::uint32_t exportFadeFrames = 0;  // the running Export's edge fades (EdgeFades)
    std::int32_t normalizePercent = 0;
    LoudnessChangeResult loudnessChange;  // the target going in, the outcome coming out
    std::unique_ptr<CThread> worker;
    bool busy = false;
    std::string artist;
    std::string title;
    std::string album;
    std::unique_ptr<TLargeFile> current;
    std::unique_ptr<TLargeFile> target;
    std::string targetFile;  // the file of a running edit, from CreateTarget until the commit
    // What a running edit changes, kept from BeginTransaction until its commit ends, so that a
    // failure puts it back (worker thread while the edit runs).
    struct EditRollback {
        bool begun = false;
        bool released = false;  // the commit has let the old store go
        bool modified = false;
        std::uint8_t header[TLargeFile::HeaderSize] = {};
    } rollback;
    bool rolledBack = false;  // AbandonTransaction undid an edit; OperationDone reports it
    std::string sourceName;
    std::string loadingName;       // the file a running Load reads
    std::string recoveringSource;  // a Load that recovers a crashed process's edits: their source
    std::unique_ptr<RecoveryManifest> manifest;
    bool leaveForRecovery = false;
    bool manifestOffersEdits = true;
    bool modified = false;
    std::int16_t peak = 0;
    std::atomic<bool> ready{false};
    Tindexdata index;
    bool indexCurrent = false;  // Index describes Current's audio (worker and UI, never both)
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t frames = 0;
    double duration = 0;
    std::atomic<std::int32_t> progress{0};
    std::atomic<std::uint64_t> storeGeneration{0};
    std::atomic<bool> cancelRequested{false};
    bool keepsHistory = true;
    std::uint64_t clipboardLimit = DefaultClipboardLimit;
    bool tempFallbackShown = false;  // worker threads, one at a time
    TFileStamp sourceStamp;          // SourceName as last loaded or saved

    std::shared_mutex storeLock;
    ScopedCallback<UiQueue::ErrorHandler> queueErrors;
};

}  // namespace kestrune
