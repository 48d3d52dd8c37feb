#include "app/TNamedLock.h"

#include "app/RuntimeFolder.h"

namespace kestrune {

TNamedLock::TNamedLock(const QString& name) {
    // The folder is the user's own: no other user can take or fake the lock.
    const QString folder = RuntimeFolder();
    file = std::make_unique<QLockFile>((folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                       name + QStringLiteral(".lock"));
    if (folder.isEmpty()) return;  // no safe place: this copy runs without the lock
    // A live copy's lock never goes stale by age; one left by a crashed copy (its process gone)
    // is still taken over.
    file->setStaleLockTime(0);
    owned = file->tryLock(0);
}

TNamedLock::~TNamedLock() {
    if (owned) file->unlock();
}

QString TNamedLock::Path() const {
    return file->fileName();
}

}  // namespace kestrune
