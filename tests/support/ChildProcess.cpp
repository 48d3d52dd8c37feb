/*
 * Runs a child program through posix_spawnp with its standard output and error sent into two
 * pipes, whose read ends the parent sets non-blocking so that polling never waits. Start resets
 * the captured text and exit code before it spawns. Running drains both pipes into output and
 * errors and reaps the child with a non-blocking waitpid. Stop kills and reaps the child and
 * closes the read ends. pid_ is -1 whenever no child is owned, and each descriptor is -1 once
 * closed.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace kestrune::test {

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    // Killing the earlier child first keeps its leftover output out of the strings cleared next.
    Stop();
    output.clear();
    errors.clear();
    exitCode = -1;
    if (argv.empty()) return false;
    int out[2];
    int err[2];
    // O_CLOEXEC keeps every pipe end out of the child except the two copies made by dup2.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies; the pipes' own ends close at the exec.
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> args;
    // posix_spawnp takes non-const pointers; the strings in argv outlive the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int failed = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // With the write ends closed here, a read returns 0 once the child ends and its copies close.
    outFd_ = out[0];
    errFd_ = err[0];
    ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
    if (failed) {
        // pid_ is cleared first so that Stop only closes the two read ends and kills nothing.
        pid_ = -1;
        Stop();
        return false;
    }
    return true;
}

bool ChildProcess::Running() {
    Drain();
    if (pid_ < 0) return false;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Drain();  // what it wrote before it ended
    return false;
}

void ChildProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    for (int* fd : {&outFd_, &errFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void ChildProcess::Drain() {
    char buffer[4096];
    // Each pipe is read until read returns 0 at end of file or -1 when empty. Stop does not drain,
    // so text written after the last Running call is dropped.
    for (auto [fd, into] : {std::pair{outFd_, &output}, std::pair{errFd_, &errors}}) {
        if (fd < 0) continue;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            into->append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace kestrune::test
