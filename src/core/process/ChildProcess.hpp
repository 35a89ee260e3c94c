#pragma once
// One child process started with posix_spawn, and the loop that drains its pipes, enforces a deadline and
// reaps it. Shared by the collected, streamed, privileged and dialog runs.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/util/FileDescriptor.hpp"

namespace brindlewick {

struct SpawnRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::optional<std::filesystem::path> workingDirectory;
    // A process group of its own, so a time-out or cancellation ends everything the child started. Off only
    // for programs that must stay in the terminal's foreground group (sudo asking for a password).
    bool ownProcessGroup = true;
    // A session of its own (which is also a process group of its own) without a controlling terminal: an
    // interactive shell then has no terminal whose job control could stop it. Takes the place of
    // ownProcessGroup.
    bool newSession = false;
    // Standard input: the null device, or (false) this process's own standard input.
    bool stdinFromNull = true;
    bool captureStdout = true;
    bool captureStderr = true;
    // When not capturing: send the output to this descriptor instead of the null device (-1: null device).
    int stdoutTarget = -1;
    int stderrTarget = -1;
};

// A pipe whose read end wakes a waiting child loop: written once to ask for the child's end.
class WakePipe {
  public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    void signal() const;
    int readFd() const { return read_.get(); }

  private:
    FileDescriptor read_;
    FileDescriptor write_;
};

class ChildProcess {
  public:
    // Starts the child. Throws std::system_error carrying the errno of the failure.
    explicit ChildProcess(const SpawnRequest& request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    struct Outcome {
        int status = 0;         // raw wait status
        bool timedOut = false;  // the deadline passed and the group was ended
        bool cancelled = false; // the wake pipe asked for the end
    };
    using Clock = std::chrono::nanoseconds (*)();
    // Reads both pipes until end of file (chunks go to onStdout/onStderr) and reaps the child. When the
    // deadline (on the suspending clock) passes or `wake` becomes readable, the group gets SIGTERM, SIGKILL
    // after `grace`, and after another `grace` the pipes are given up, so a descendant outside the group
    // that keeps them open cannot hold the run. `wakeFd` may be -1. With `untilChildExits` the reading ends
    // as soon as the child itself has exited and what its outputs hold was read: whatever a descendant still
    // writes there later is not the child's.
    Outcome supervise(std::optional<std::chrono::nanoseconds> deadline, int wakeFd, std::chrono::nanoseconds grace,
                      const std::function<void(std::string_view)>& onStdout,
                      const std::function<void(std::string_view)>& onStderr, bool untilChildExits = false);

    // Blocks until the child has ended; the raw wait status.
    int wait();
    // Sends sig to the child's group (or the child alone without a group of its own).
    void signal(int sig) const;

  private:
    pid_t pid_ = -1;
    bool ownGroup_ = true;
    bool reaped_ = false;
    int status_ = 0;
    FileDescriptor out_;
    FileDescriptor err_;
    bool tryReap();
};

// The exit code a status reports: the exit status, or 128 + the signal number for a child ended by a signal.
int exitCodeOf(int status);

} // namespace brindlewick
