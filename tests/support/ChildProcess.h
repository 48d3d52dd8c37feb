#pragma once

// ChildProcess: a program run beside a test (xclip serving or reading the X clipboard), its
// standard output and error kept, polled without blocking so that the test's event loop keeps
// running meanwhile.
//
// Started with posix_spawn rather than QProcess: Qt starts a child with clone(CLONE_VM |
// CLONE_VFORK), and the ThreadSanitizer runtime's clone interceptor (GCC 12) runs its after-fork
// step for the child in the parent's own memory, so the test itself counts as the child of a
// multi-threaded fork and dies when it next starts a thread. glibc's posix_spawn (and so
// std::system and popen) clones inside the library, past the interceptor.
//
// Threads: one thread at a time.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrune::test {

class ChildProcess {
  public:
    ChildProcess() = default;
    // Ends the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the program started before, then starts argv[0] (searched in PATH) with the
    // arguments that follow, in this process's environment. False when it could not start.
    bool Start(const std::vector<std::string>& argv);
    // Collects what the program wrote so far; true while it runs. Once it returns false,
    // exitCode holds the exit status (-1 when a signal ended the program).
    bool Running();
    // Kills the program if it still runs and waits for it.
    void Stop();

    int exitCode = -1;
    std::string output;
    std::string errors;

  private:
    void Drain();

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
};

}  // namespace kestrune::test
