/*
 * Turns SIGTERM into a call on the event loop: the handler writes a byte to a non-blocking pipe,
 * and a notifier on the read end drains it and calls onTerm.
 */
#include "app/TermSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace kestrune {

namespace {

// The write end of the pipe, for the signal handler (which can reach nothing else).
std::atomic<int> termPipe{-1};

void OnTerm(int) {
    const int saved = errno;
    const int fd = termPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TermSignal::TermSignal(std::function<void()> onTerm) : onTerm(std::move(onTerm)) {
    // On failure both ends stay -1 and neither notifier nor handler is set, so SIGTERM keeps its
    // previous disposition.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    termPipe = pipeFds[1];
    notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drains every queued byte, so several signals before the loop runs give one onTerm call.
        while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
        }
        if (this->onTerm) this->onTerm();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    installed = ::sigaction(SIGTERM, &sa, &previous) == 0;
}

TermSignal::~TermSignal() {
    if (installed) ::sigaction(SIGTERM, &previous, nullptr);
    termPipe = -1;
    notifier.reset();
    for (int fd : pipeFds)
        if (fd >= 0) ::close(fd);
}

}  // namespace kestrune
