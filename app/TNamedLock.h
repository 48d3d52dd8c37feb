#pragma once

// The per-user named lock "KESTRUNE", held from program entry to exit in the user's runtime
// folder (RuntimeFolder): the window that holds it is the user's one window (SingleInstance).

#include <QLockFile>
#include <QString>
#include <memory>

namespace kestrune {

class TNamedLock {
  public:
    // Takes the lock `name` in the user's runtime folder if no other process holds it (a lock
    // left by a process that is gone is taken over). Without a safe folder nothing is locked.
    explicit TNamedLock(const QString& name = QStringLiteral("KESTRUNE"));
    // Releases the lock if this process holds it.
    ~TNamedLock();
    TNamedLock(const TNamedLock&) = delete;
    TNamedLock& operator=(const TNamedLock&) = delete;

    // Whether this process holds the lock (false in a second copy).
    bool Owned() const noexcept { return owned; }
    // The lock file's path.
    QString Path() const;

  private:
    std::unique_ptr<QLockFile> file;
    bool owned = false;
};

}  // namespace kestrune
