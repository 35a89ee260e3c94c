#include "core/process/ProcessRunner.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/Clocks.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/EventStream.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/LineSplitter.hpp"
#include "core/process/OutputRoom.hpp"
#include "core/util/StoppableThread.hpp"

namespace brindlewick {

namespace {

std::chrono::nanoseconds toNanoseconds(ProcessRunner::Duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
}

// Appends so that outputRoom bytes stay allocated past the end. An output past 128 KB (a manager's whole
// package list) gets 64 MB of address space at once: untouched space costs nothing, while every copy of a
// growing buffer writes fresh pages, which made up most of the cost of reading a big document.
void appendKeepingRoom(std::string& output, std::string_view chunk) {
    constexpr size_t big = size_t{128} << 10;
    constexpr size_t room = (size_t{64} << 20) - 64;
    size_t needed = output.size() + chunk.size() + outputRoom;
    if (needed > output.capacity()) {
        size_t capacity = std::max(needed, output.capacity() * 2);
        if (capacity > big) capacity = std::max(capacity, room);
        output.reserve(capacity);
    }
    output.append(chunk);
}

} // namespace

ProcessRunner::ProcessRunner(const ExecutableLocator& locator, Duration defaultTimeout)
    : environment(locator.childEnvironment()), defaultTimeout(defaultTimeout), runStop(locator.runStop()) {}

ProcessRunner::ProcessRunner(std::map<std::string, std::string> environment, Duration defaultTimeout)
    : environment(std::move(environment)), defaultTimeout(defaultTimeout) {}

std::map<std::string, std::string>
ProcessRunner::mergedEnvironment(const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> merged = environment;
    for (const auto& [name, value] : extra) merged[name] = value;
    return merged;
}

ProcessResult ProcessRunner::run(const std::filesystem::path& executable, const CommandArguments& arguments,
                                 std::optional<Duration> timeout, const std::set<std::int32_t>& allowedExitCodes,
                                 const std::map<std::string, std::string>& extraEnvironment, StopToken stop,
                                 const std::optional<std::filesystem::path>& workingDirectory) const {
    std::string command = displayCommand(executable.string(), arguments.words());
    SpawnRequest request;
    request.executable = executable;
    request.arguments = arguments.words();
    request.environment = mergedEnvironment(extraEnvironment);
    request.workingDirectory = workingDirectory;
    request.newSession = detachFromTerminal;

    std::unique_ptr<WakePipe> wake;
    std::unique_ptr<ChildProcess> child;
    auto start = clocks::continuousNow();
    try {
        wake = std::make_unique<WakePipe>();
        child = std::make_unique<ChildProcess>(request);
    } catch (const std::system_error& error) {
        throw ProcessError::launchFailed(command, error.code().message());
    }

    Duration limit = timeout.value_or(defaultTimeout);
    auto deadline = clocks::suspendingNow() + toNanoseconds(limit);
    StopCallback onStop(stop, [&wake] { wake->signal(); });
    StopCallback onRunStop(runStop, [&wake] { wake->signal(); });
    ProcessResult result;
    result.command = command;
    // Past the ceiling nothing more is kept and the child is ended as if stopped.
    std::size_t taken = 0;
    bool overflowed = false;
    auto withinCeiling = [&](std::string_view chunk) {
        if (overflowed) return false;
        taken += chunk.size();
        if (taken <= outputCeiling) return true;
        overflowed = true;
        wake->signal();
        return false;
    };
    auto outcome = child->supervise(
        deadline, wake->readFd(), toNanoseconds(killGrace),
        [&](std::string_view chunk) {
            if (withinCeiling(chunk)) appendKeepingRoom(result.stdout_, chunk);
        },
        [&](std::string_view chunk) {
            if (withinCeiling(chunk)) result.stderr_.append(chunk);
        },
        leaveDescendants);
    result.duration = clocks::continuousNow() - start;

    if (overflowed) throw ProcessError::tooMuchOutput(command, static_cast<std::int64_t>(outputCeiling >> 20));
    if (outcome.timedOut) throw ProcessError::timedOut(command, static_cast<std::int64_t>(std::floor(limit.count())));
    if (outcome.cancelled || stop.stopRequested() || runStop.stopRequested()) throw CancellationError();
    if (WIFSIGNALED(outcome.status)) throw ProcessError::killed(command, WTERMSIG(outcome.status));
    result.exitCode = exitCodeOf(outcome.status);
    if (allowedExitCodes.count(result.exitCode)) return result;
    throw ProcessError::nonZeroExit(command, result.exitCode, result.stderrString());
}

EventStream ProcessRunner::stream(const std::filesystem::path& executable, const CommandArguments& arguments,
                                  std::optional<ManagerKind> manager, std::optional<std::string> packageId,
                                  const std::map<std::string, std::string>& extraEnvironment,
                                  std::optional<std::filesystem::path> workingDirectory) const {
    return stream(executable, arguments, "$ " + displayCommand(executable.string(), arguments.words()), manager,
                  std::move(packageId), extraEnvironment, std::move(workingDirectory));
}

EventStream ProcessRunner::stream(const std::filesystem::path& executable, const CommandArguments& arguments,
                                  const std::string& announcement, std::optional<ManagerKind> manager,
                                  std::optional<std::string> packageId,
                                  const std::map<std::string, std::string>& extraEnvironment,
                                  std::optional<std::filesystem::path> workingDirectory) const {
    SpawnRequest request;
    request.executable = executable;
    request.arguments = arguments.words();
    request.environment = mergedEnvironment(extraEnvironment);
    request.workingDirectory = std::move(workingDirectory);

    std::shared_ptr<WakePipe> wake;
    std::shared_ptr<ChildProcess> child;
    try {
        wake = std::make_shared<WakePipe>();
        child = std::make_shared<ChildProcess>(request);
    } catch (const std::system_error& error) {
        return EventStream::failed(std::make_exception_ptr(ProcessError::launchFailed(
            displayCommand(executable.string(), arguments.words()), error.code().message())));
    }

    auto channel = std::make_shared<EventChannel>();
    auto event = [manager, packageId](LogEvent::Kind kind, std::optional<std::string> line,
                                      std::optional<std::int32_t> exitCode = std::nullopt) {
        return LogEvent(kind, std::chrono::system_clock::now(), manager, packageId, std::move(line), exitCode);
    };
    channel->push(event(LogEvent::Kind::progress, announcement));

    auto grace = toNanoseconds(killGrace);
    std::string command = displayCommand(executable.string(), arguments.words());
    auto notice = childNotice;
    auto group = static_cast<std::int32_t>(child->pid());
    if (notice && request.ownProcessGroup) {
        notice(group, command, true);
    } else {
        notice = nullptr;
    }
    StoppableThread producer([child, wake, channel, event, grace, command, notice, group, runStop = runStop] {
        StopCallback onRunStop(runStop, [&wake] { wake->signal(); });
        LineSplitter outLines;
        LineSplitter errLines;
        auto emit = [&](LogEvent::Kind kind) {
            return [&channel, &event, kind](std::string line) {
                if (!channel->abandoned()) channel->push(event(kind, std::move(line)));
            };
        };
        auto onStdout = emit(LogEvent::Kind::standardOutput);
        auto onStderr = emit(LogEvent::Kind::standardError);
        auto outcome = child->supervise(
            std::nullopt, wake->readFd(), grace, [&](std::string_view chunk) { outLines.feed(chunk, onStdout); },
            [&](std::string_view chunk) { errLines.feed(chunk, onStderr); });
        for (auto& line : outLines.flush()) onStdout(std::move(line));
        for (auto& line : errLines.flush()) onStderr(std::move(line));
        if (WIFSIGNALED(outcome.status)) {
            // Said in words, as a collected run says it: a signal number alone would read as an exit code.
            int signal = WTERMSIG(outcome.status);
            channel->push(event(LogEvent::Kind::exit, ProcessError::killed(command, signal).message(), signal));
        } else {
            channel->push(event(LogEvent::Kind::exit, std::nullopt, exitCodeOf(outcome.status)));
        }
        if (notice) notice(group, command, false);
        channel->finish();
    });
    return EventStream(channel, [wake] { wake->signal(); }, std::move(producer));
}

} // namespace brindlewick
