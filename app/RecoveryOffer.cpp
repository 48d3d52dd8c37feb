/*
 * Gathers the orphaned manifests from each distinct folder, then goes through them in the order
 * FindOrphans returned them. Only the first record that has edits, a readable working file and an
 * idle document is asked about. Every record passed over is discarded, except modified ones after
 * a recovery has started, which stay on disk. A recovery that leaves the document busy is held in
 * `recovering` until OperationFinished sees the operation end and discards its files.
 */
#include "app/RecoveryOffer.h"

#include <unistd.h>

#include <algorithm>

#include "document/Twavefile.h"

namespace kestrune {

namespace {

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/tmp" becomes "/tmp/" and "/tmp/" stays as it is, so the duplicate check below treats both as
// one folder; an empty text stays empty and is skipped.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

RecoveryOffer::RecoveryOffer(IDialogs& dialogs, Twavefile& document)
    : dialogs(dialogs), document(document) {}

bool RecoveryOffer::Offer(const std::vector<std::string>& folders) {
    std::vector<std::string> seen;
    std::vector<OrphanManifest> orphans;
    for (const auto& folder : folders) {
        const std::string f = WithSlash(folder);
        if (f.empty() || std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
        seen.push_back(f);
        for (auto& o : RecoveryManifest::FindOrphans(f)) orphans.push_back(std::move(o));
    }
    bool started = false;
    for (auto& orphan : orphans) {
        const RecoveryRecord& r = orphan.record;
        // The working file must be readable by this process now; a manifest whose audio was
        // deleted is only cleaned up.
        const bool worthAsking = !started && r.modified && !r.current.empty() &&
                                 ::access(r.current.c_str(), R_OK) == 0 && !document.Busy();
        if (!worthAsking) {
            // Nothing to bring back: only the debris goes. After a recovery has started, the
            // other edits wait for the next start.
            if (!started || !r.modified) RecoveryManifest::Discard(orphan);
            continue;
        }
        const std::string name = r.source.empty() ? std::string("the document") : NameOf(r.source);
        const TDlgResult answer = dialogs.MessageDlg(
            "Kestrune closed unexpectedly while " + name + " had unsaved changes. Recover them?",
            TMsgDlgType::Confirmation, mbYes | mbNo);
        if (answer != TDlgResult::Yes) {
            RecoveryManifest::Discard(orphan);
            continue;
        }
        document.Recover(r.current, r.source);
        // A Recover that leaves the document idle never started an operation, so no later
        // OperationFinished would discard these files; they go at once.
        if (document.Busy()) {
            started = true;
            recovering = std::move(orphan);
        } else {
            RecoveryManifest::Discard(orphan);
        }
    }
    return started;
}

void RecoveryOffer::OperationFinished() {
    // Runs after every document operation; only the end of a held recovery discards anything.
    if (!recovering || document.Busy()) return;
    RecoveryManifest::Discard(*recovering);
    recovering.reset();
}

}  // namespace kestrune
