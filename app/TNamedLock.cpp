#include "app/TNamedLock.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrune {

namespace {

QString LockFolder() {
#ifdef Q_OS_UNIX
    // Without XDG_RUNTIME_DIR, QStandardPaths would warn and make a folder of its own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return QDir::tempPath();
#endif
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return folder;
}

}  // namespace

TNamedLock::TNamedLock(const QString& name) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QStringLiteral("user");
    // The temporary folder is shared between users: the user's name keeps the locks apart.
    file = std::make_unique<QLockFile>(LockFolder() + QLatin1Char('/') + name + QLatin1Char('-') +
                                       user + QStringLiteral(".lock"));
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
