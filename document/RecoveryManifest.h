#pragma once

// The recovery manifest: a small text file beside a process's working files that says which
// process owns them, which source they came from, whether the audio has unsaved edits and
// which working file holds the current audio. A process rewrites its manifest whenever its
// document changes and deletes it when it ends cleanly, so a manifest whose process is gone
// marks working files that a crash left behind — and nothing else: files that no such manifest
// names belong to someone else (another program, a running kestrune-cli job) and are never
// touched.
//
// Threads: a RecoveryManifest is used by one thread at a time (the document writes it from the
// UI thread between operations and from the worker while an operation runs, never both).
// The static functions may run on any thread.

#include <optional>
#include <string>
#include <vector>

namespace kestrune {

struct RecoveryRecord {
    int pid = 0;
    // The process's start time (clock ticks since boot, from /proc/PID/stat), so that a new
    // process that reuses a dead one's PID is not taken for it. 0 when unknown.
    unsigned long long started = 0;
    std::string source;              // the document's source file (full path); empty without one
    bool modified = false;           // the audio has edits that were not saved
    std::string current;             // the working file that holds the current audio; may be empty
    std::vector<std::string> files;  // every file the process made and would delete (full paths)
};

// A manifest left by a process that is gone, as found by FindOrphans.
struct OrphanManifest {
    std::string path;  // the manifest file itself
    RecoveryRecord record;
};

class RecoveryManifest {
  public:
    // The manifest of this process, written into `folder` (with or without a trailing '/')
    // as "kestrune-PID.recovery". Nothing is written until Write.
    explicit RecoveryManifest(std::string folder);
    // Deletes the manifest unless Keep was called: the process ends cleanly.
    ~RecoveryManifest();
    RecoveryManifest(const RecoveryManifest&) = delete;
    RecoveryManifest& operator=(const RecoveryManifest&) = delete;

    // Replaces the manifest with `record` (pid and started are filled in for this process). The
    // first write makes the file complete under a temporary name and renames it, so a reader
    // never finds half of one; later writes rewrite that file in place. When `folder`
    // differs from the last write's, the old manifest is deleted and the new one written there.
    // Raises EOSError when the file cannot be written.
    void Write(RecoveryRecord record, const std::string& folder);
    // Deletes the manifest now.
    void Remove() noexcept;
    // The manifest stays when this object goes, so that the next start recovers its edits.
    void Keep() noexcept { kept = true; }
    const std::string& Path() const noexcept { return path; }

    // --- Any process ---

    // The manifests in `folder` whose process is gone, oldest first. Unreadable or malformed
    // manifests are skipped.
    static std::vector<OrphanManifest> FindOrphans(const std::string& folder);
    // Reads one manifest; nothing when it cannot be read or parsed.
    static std::optional<RecoveryRecord> Read(const std::string& path);
    // Deletes every file the orphan's manifest lists, then the manifest.
    static void Discard(const OrphanManifest& orphan) noexcept;
    // Whether process `pid`, started at `started` (0: unknown), still runs.
    static bool ProcessRuns(int pid, unsigned long long started);
    // The start time of process `pid` as RecoveryRecord::started counts it; 0 when unknown.
    static unsigned long long ProcessStart(int pid);

  private:
    // Rewrites the file written before with `body`; false when it is no longer there.
    bool RewriteInPlace(const std::string& body);

    std::string path;
    std::size_t written = 0;  // bytes of the manifest last written; 0 while there is none
    bool kept = false;
};

}  // namespace kestrune
