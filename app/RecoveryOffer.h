#pragma once

// At start, the window looks for the edits a crashed Kestrune left behind (recovery manifests
// whose process is gone, see RecoveryManifest), offers to bring them back, and cleans up the
// working files and hidden half-written save files those manifests list. Files that no such
// manifest names are never touched.
//
// Threads: UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "app/IDialogs.h"
#include "document/RecoveryManifest.h"

namespace kestrune {

class Twavefile;

class RecoveryOffer {
  public:
    RecoveryOffer(IDialogs& dialogs, Twavefile& document);
    RecoveryOffer(const RecoveryOffer&) = delete;
    RecoveryOffer& operator=(const RecoveryOffer&) = delete;

    // Reads the orphaned manifests in `folders` (duplicates ignored). Those without unsaved
    // edits, or whose audio is gone, are cleaned up at once. For the others, oldest first,
    // asks "Kestrune closed unexpectedly while NAME had unsaved changes. Recover them?": No
    // cleans that one up and goes on; Yes starts the document's Recover and stops asking (the
    // rest wait for the next start). Returns whether a recovery started.
    bool Offer(const std::vector<std::string>& folders);
    // The document's operation ended: once a recovery has loaded (or failed), the crashed
    // process's files go.
    void OperationFinished();

  private:
    IDialogs& dialogs;
    Twavefile& document;
    std::optional<OrphanManifest> recovering;
};

}  // namespace kestrune
