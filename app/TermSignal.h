#pragma once

// SIGTERM, delivered to the event loop. The signal handler only writes a byte into a pipe (the
// one thing it may safely do); a QSocketNotifier on the pipe's other end runs `onTerm` on the UI
// thread, between events, like any other event. For its life the object owns the pipe and the
// signal's disposition; the destructor puts back the disposition it found.
//
// One TermSignal at a time per process (a signal has one handler).
//
// Threads: built, destroyed and called back on the UI thread.

#include <signal.h>

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kestrune {

class TermSignal : public QObject {
    Q_OBJECT

  public:
    explicit TermSignal(std::function<void()> onTerm);
    ~TermSignal() override;
    TermSignal(const TermSignal&) = delete;
    TermSignal& operator=(const TermSignal&) = delete;

  private:
    int pipeFds[2] = {-1, -1};
    struct sigaction previous {};
    bool installed = false;
    std::function<void()> onTerm;
    std::unique_ptr<QSocketNotifier> notifier;
};

}  // namespace kestrune
