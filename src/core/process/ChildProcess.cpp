/*
 * Starts a child process as a SpawnRequest describes it and watches it to its end from a single
 * poll loop. The constructor spawns the child and keeps the read ends of its pipes; supervise()
 * then passes their data to the callbacks on the calling thread and collects the exit status. A
 * passed deadline and a wake-up lead through the same steps: SIGTERM, a grace period, SIGKILL, a
 * second grace period, then giving up on the pipes. The system hands out a child's status once, so
 * reaped_ and status_ keep it for later calls.
 */
#include "core/process/ChildProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "core/platform/Clocks.hpp"
#include "core/platform/Pipes.hpp"
#include "core/platform/SpawnFlags.hpp"

namespace brindlewick {

namespace {

// Opens a pipe (closed on exec) into the two owners; false with errno set when it cannot.
bool openPipe(FileDescriptor& read, FileDescriptor& write) {
    int fds[2] = {-1, -1};
    if (platform::openPipe(fds) != 0) return false;
    read = FileDescriptor(fds[0]);
    write = FileDescriptor(fds[1]);
    return true;
}

// Ties the two spawn objects to a scope, so they are freed when the constructor below throws as
// well.
struct SpawnResources {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnResources() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnResources() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

WakePipe::WakePipe() {
    if (!openPipe(read_, write_)) throw std::system_error(errno, std::generic_category(), "pipe");
    ::fcntl(write_.get(), F_SETFL, O_NONBLOCK);
}

WakePipe::~WakePipe() = default;

// The write end does not block. If the pipe is full the write fails, but then the reader already
// has bytes to wake it, so the result can be ignored.
void WakePipe::signal() const {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(write_.get(), &byte, 1);
}

ChildProcess::ChildProcess(const SpawnRequest& request) : ownGroup_(request.ownProcessGroup || request.newSession) {
    // Closed by their owners when a failure is thrown.
    FileDescriptor outRead, outWrite, errRead, errWrite;
    auto fail = [](int error, const char* what) { throw std::system_error(error, std::generic_category(), what); };
    if (request.captureStdout && !openPipe(outRead, outWrite)) fail(errno, "pipe");
    if (request.captureStderr && !openPipe(errRead, errWrite)) fail(errno, "pipe");

    SpawnResources spawn;
    // Duplicating descriptor 0 onto itself names it in the file actions, which keeps it open in
    // the child even if it is marked close-on-exec.
    if (request.stdinFromNull)
        posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&spawn.actions, STDIN_FILENO, STDIN_FILENO);
    // A pipe comes before a given target, and with neither the output goes to /dev/null instead of
    // being inherited.
    auto route = [&](bool capture, int pipeWrite, int target, int fd) {
        if (capture)
            posix_spawn_file_actions_adddup2(&spawn.actions, pipeWrite, fd);
        else if (target >= 0)
            posix_spawn_file_actions_adddup2(&spawn.actions, target, fd);
        else
            posix_spawn_file_actions_addopen(&spawn.actions, fd, "/dev/null", O_WRONLY, 0);
    };
    route(request.captureStdout, outWrite.get(), request.stdoutTarget, STDOUT_FILENO);
    route(request.captureStderr, errWrite.get(), request.stderrTarget, STDERR_FILENO);
    if (request.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&spawn.actions, request.workingDirectory->c_str());

    // The child starts with every signal at its default and none blocked, whatever this process set up.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    // SIGKILL and SIGSTOP can be neither caught nor ignored, so they have no default to restore.
    for (int sig = 1; sig < 32; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&spawn.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | platform::extraSpawnFlags();
    if (request.newSession) {
        // A session leader may not be moved into a group, so only the session is asked for; its group is
        // its own, with the child's ID, as with ownProcessGroup.
        flags |= platform::newSessionSpawnFlag();
    } else if (request.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 stands for a new group with the child's own ID, which is why signal() can
        // address it as -pid_.
        posix_spawnattr_setpgroup(&spawn.attributes, 0);
    }
    posix_spawnattr_setflags(&spawn.attributes, flags);

    std::vector<std::string> words;
    words.reserve(request.arguments.size() + 1);
    words.push_back(request.executable.string());
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    // The pointers lead into the strings of words, so they are taken only once that vector is
    // complete; growing it could move the strings.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    entries.reserve(request.environment.size());
    // The child gets exactly these entries and inherits no variable from this process.
    for (const auto& [name, value] : request.environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int error =
        ::posix_spawn(&pid_, words.front().c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    // While this process held a write end itself, reading would never reach the end of the output,
    // even after the child had gone.
    outWrite.close();
    errWrite.close();
    // posix_spawn returns its error number rather than setting errno.
    if (error != 0) {
        pid_ = -1;
        fail(error, "posix_spawn");
    }
    out_ = std::move(outRead);
    err_ = std::move(errRead);
}

// A child not yet reaped is killed and waited for, so no zombie is left behind. The wait cannot
// come first, as the child may run on.
ChildProcess::~ChildProcess() {
    out_.close();
    err_.close();
    if (pid_ > 0 && !reaped_) {
        signal(SIGKILL);
        wait();
    }
}

// With a group of its own, the child's descendants get the signal too, also after the child has
// been reaped, since a group can outlive its leader. A single reaped child is skipped, because its
// ID may already belong to another process.
void ChildProcess::signal(int sig) const {
    if (pid_ <= 0) return;
    if (ownGroup_)
        ::kill(-pid_, sig);
    else if (!reaped_)
        ::kill(pid_, sig);
}

bool ChildProcess::tryReap() {
    if (reaped_) return true;
    int status = 0;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no child left to wait for. It counts as ended with status 0, so
    // supervise() does not keep asking.
    if (result == pid_ || (result < 0 && errno == ECHILD)) {
        reaped_ = true;
        status_ = result == pid_ ? status : 0;
    }
    return reaped_;
}

int ChildProcess::wait() {
    while (!reaped_) {
        int status = 0;
        pid_t result = ::waitpid(pid_, &status, 0);
        if (result == pid_) {
            reaped_ = true;
            // An interrupted wait is repeated; any other error ends the loop and leaves status_ as
            // it was.
            status_ = status;
        } else if (result < 0 && errno != EINTR) {
            reaped_ = true;
        }
    }
    return status_;
}

ChildProcess::Outcome ChildProcess::supervise(std::optional<std::chrono::nanoseconds> deadline, int wakeFd,
                                              std::chrono::nanoseconds grace,
                                              const std::function<void(std::string_view)>& onStdout,
                                              const std::function<void(std::string_view)>& onStderr,
                                              bool untilChildExits) {
    using std::chrono::nanoseconds;
    Outcome outcome;
    std::optional<nanoseconds> terminatedAt;
    std::optional<nanoseconds> killedAt;
    bool wakeOpen = wakeFd >= 0;
    // Not cleared: a short output, the most common, then touches only the first page of it.
    constexpr std::size_t bufferSize = 64 * 1024;
    auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    nanoseconds reapBackoff = std::chrono::microseconds(200);

    // Only the first cause counts: a wake-up after the deadline sends no second SIGTERM and does
    // not extend the grace period.
    auto endGroup = [&](nanoseconds now) {
        if (terminatedAt) return;
        terminatedAt = now;
        signal(SIGTERM);
    };

    // One read of an output that poll found ready; its end closes it.
    auto readReady = [&](short events, FileDescriptor& fd, const std::function<void(std::string_view)>& sink) {
        // A hang-up is read as well, since the pipe may still hold data; only a read of 0 shows
        // that it is empty.
        if (!(events & (POLLIN | POLLHUP | POLLERR))) return;
        ssize_t got = ::read(fd.get(), buffer.get(), bufferSize);
        if (got > 0)
            sink(std::string_view(buffer.get(), static_cast<size_t>(got)));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            fd.close();
    };
    // What the outputs hold now, read without waiting; bounded, since a descendant may write on and on.
    auto drainReady = [&] {
        // At most 1024 reads of 64 KiB, so 64 MiB for each output.
        for (int round = 0; round < 1024 && (out_ || err_); ++round) {
            pollfd ready[2];
            int count = 0;
            int outIndex = -1, errIndex = -1;
            if (out_) ready[outIndex = count++] = {out_.get(), POLLIN, 0};
            if (err_) ready[errIndex = count++] = {err_.get(), POLLIN, 0};
            int found = ::poll(ready, static_cast<nfds_t>(count), 0);
            if (found < 0 && errno == EINTR) continue;
            if (found <= 0) return;
            if (outIndex >= 0) readReady(ready[outIndex].revents, out_, onStdout);
            if (errIndex >= 0) readReady(ready[errIndex].revents, err_, onStderr);
        }
    };

    while (true) {
        bool pipesOpen = out_ || err_;
        // While an output is open this does not reap, so the child's ID stays reserved for the
        // signals that may still follow.
        if (!pipesOpen && tryReap()) break;
        // Once stopping has begun this shortcut is off, so descendants holding the pipes still go
        // through the grace period and SIGKILL.
        if (untilChildExits && pipesOpen && !terminatedAt && tryReap()) {
            // The child has ended, so everything it wrote is in the pipes already; whoever holds them now
            // is a descendant left running.
            drainReady();
            out_.close();
            err_.close();
            break;
        }

        nanoseconds now = clocks::suspendingNow();
        // The deadline is a point on this same clock, not a length of time.
        if (deadline && !terminatedAt && now >= *deadline) {
            outcome.timedOut = true;
            endGroup(now);
        }
        // With a grace of 2 s, a SIGTERM at 10 s is followed by SIGKILL at 12 s, and the pipes are
        // given up at 14 s.
        if (terminatedAt && !killedAt && now >= *terminatedAt + grace) {
            killedAt = now;
            signal(SIGKILL);
        }
        if (killedAt && now >= *killedAt + grace) {
            // Whoever still holds the pipes is not ours to wait for.
            out_.close();
            err_.close();
            wait();
            break;
        }

        // How long poll may sleep: until the next thing to do.
        std::optional<nanoseconds> until;
        auto earliest = [&](nanoseconds at) { until = until ? std::min(*until, at) : at; };
        if (deadline && !terminatedAt) earliest(*deadline);
        if (terminatedAt && !killedAt) earliest(*terminatedAt + grace);
        if (killedAt) earliest(*killedAt + grace);
        if (!pipesOpen || untilChildExits) {
            // Both outputs are closed, or the child's own end is what counts: its exit status is looked for
            // again a moment later.
            earliest(now + reapBackoff);
            // The pause doubles from 0.2 ms to 12.8 ms and then stays at 20 ms: a quick exit is
            // noticed soon, a long run costs few wake-ups.
            reapBackoff = std::min<nanoseconds>(reapBackoff * 2, std::chrono::milliseconds(20));
        }
        int timeoutMs = -1;
        if (until) {
            // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the time came. The
            // cap of one minute only means an extra pass. Without anything planned, -1 waits for a
            // descriptor alone.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }

        pollfd fds[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, wakeIndex = -1;
        // Closed outputs are left out and keep index -1. If no entry remains, poll is a plain
        // sleep, which always has an end because closed outputs set the time above.
        if (out_) fds[outIndex = count++] = {out_.get(), POLLIN, 0};
        if (err_) fds[errIndex = count++] = {err_.get(), POLLIN, 0};
        if (wakeOpen) fds[wakeIndex = count++] = {wakeFd, POLLIN, 0};
        int ready = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (outIndex >= 0) readReady(fds[outIndex].revents, out_, onStdout);
        if (errIndex >= 0) readReady(fds[errIndex].revents, err_, onStderr);
        if (wakeIndex >= 0 && (fds[wakeIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            // The byte is never read, so the descriptor would stay ready and every later poll
            // would return at once; it is therefore dropped from the set.
            wakeOpen = false;
            outcome.cancelled = true;
            endGroup(clocks::suspendingNow());
        }
    }
    outcome.status = status_;
    return outcome;
}

// Follows the shell's convention for signals: a child ended by SIGKILL gives 128 + 9 = 137. A
// status that is neither an exit nor a signal death is returned unchanged.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

} // namespace brindlewick
