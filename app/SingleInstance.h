#pragma once

// One window per user. The first `kestrune` takes the per-user lock (TNamedLock) and listens on
// a local socket beside it in the user's runtime folder; a later `kestrune [FILE]` finds the
// lock taken, hands its file (an absolute path, or nothing) over the socket to the running window
// and ends. The running window opens a handed file as a dropped one (asking about unsaved
// changes first) and comes to the front.
//
// The message is one line of UTF-8: the path, then '\n'; the window answers "ok\n" once it has
// taken it.
//
// Threads: UI thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/TNamedLock.h"

class QLocalServer;

namespace kestrune {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // Takes the lock. When this is the first window (or no safe runtime folder exists, so that
    // nothing can be shared), starts listening; `onFile` then runs for every hand-off, with the
    // path handed (empty: none).
    explicit SingleInstance(std::function<void(const QString&)> onFile);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Whether this process is the user's one window.
    bool First() const noexcept { return first; }
    // In a later copy: hands `file` (absolute, or empty) to the first window, waiting at most
    // `milliseconds` for it (the first may still be starting). Whether it was taken.
    bool HandOff(const QString& file, int milliseconds = 10000);
    // The socket's full path.
    QString SocketPath() const { return socketPath; }

  private:
    void Accept();

    TNamedLock lock;
    QString socketPath;
    bool first = true;
    std::function<void(const QString&)> onFile;
    std::unique_ptr<QLocalServer> server;
};

}  // namespace kestrune
