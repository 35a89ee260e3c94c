#pragma once
// Runs the managers' programs as child processes: started directly with posix_spawn (never through a
// shell), standard input the null device, standard output and standard error separate pipes, the prepared
// environment, and a process group of their own so that ending a run ends everything the child started.
//
// Two kinds of run:
// - run(): collected. Waits for the child under a time limit, gathers both outputs and judges the exit
//   code. The limit is measured on a clock that stands still while the machine sleeps.
// - stream(): streamed. Hands on every output line as an event as soon as it is complete; no time limit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class EventStream; // core/process/EventStream.hpp, for the callers of stream()
class ExecutableLocator;

class ProcessRunner {
  public:
    using Duration = std::chrono::duration<double>;

    // The complete environment of every child (the locator's child environment).
    std::map<std::string, std::string> environment;
    // Limit of a collected run when the caller gives none.
    Duration defaultTimeout{120};
    // After the termination request (SIGTERM to the child's group), how long to wait before SIGKILL, and
    // after that how long to wait for the pipes before giving up on a descendant outside the group.
    Duration killGrace{2};
    // Most a collected run keeps of a child's standard output and error together: a manager's whole package
    // list is a few MB to some tens of MB; a child printing without end is ended at this size.
    std::size_t outputCeiling = std::size_t{256} << 20;
    // The stop of the whole run (taken from the locator): when it triggers, every child of this runner is
    // ended as if its own call had been cancelled.
    StopToken runStop;
    // Told when a streamed child in a process group of its own has started (running true; on the calling
    // thread) and when it has been reaped (false; on the stream's thread), with the group's ID and the
    // display command. The tool's entry notes an action's children in the action journal this way.
    std::function<void(std::int32_t group, const std::string& command, bool running)> childNotice;
    // Collected runs start the child in a session of its own, away from the terminal (an interactive shell
    // asked for its settings would otherwise be stopped by the terminal's job control).
    bool detachFromTerminal = false;
    // Collected runs end once the child itself has exited and what it wrote is read, instead of at the end of
    // its outputs: a descendant that keeps them open (a background job a shell's start-up file left running)
    // does not hold the run. The descendant is left to itself.
    bool leaveDescendants = false;

    ProcessRunner(const ExecutableLocator& locator, Duration defaultTimeout);
    ProcessRunner(std::map<std::string, std::string> environment, Duration defaultTimeout);

    // One collected run. `timeout` absent means defaultTimeout; `extraEnvironment` adds or replaces
    // variables for this child; `workingDirectory` is the child's current folder (the tool's own when absent). Returns
    // the result when the exit code is in `allowedExitCodes`. Throws, checked in this order:
    // - ProcessError::launchFailed when the program cannot be started (nothing else happened);
    // - ProcessError::timedOut when the limit ran out (the group got SIGTERM, then SIGKILL after killGrace),
    //   even if the child then exited with an allowed code;
    // - CancellationError when `stop` was triggered (before or during the run; the child is ended likewise);
    // - ProcessError::tooMuchOutput when the child printed more than outputCeiling (it was ended likewise);
    // - ProcessError::killed when a signal nobody here sent ended the child;
    // - ProcessError::nonZeroExit when the code is not allowed.
    ProcessResult run(const std::filesystem::path& executable, const CommandArguments& arguments,
                      std::optional<Duration> timeout = std::nullopt,
                      const std::set<std::int32_t>& allowedExitCodes = {0},
                      const std::map<std::string, std::string>& extraEnvironment = {}, StopToken stop = {},
                      const std::optional<std::filesystem::path>& workingDirectory = std::nullopt) const;

    // One streamed run; the child starts now. Events: "$ <display command>" (progress), then one stdout or
    // stderr event per line (each output in its order), then one exit event with the exit status; a child ended
    // by a signal gets the signal number as `exitCode` and, as `line`, the message a collected run would
    // throw ("`cmd` was ended by signal 9"), so it is never read as an ordinary exit code. Every event carries
    // `manager` and `packageId`. A launch failure fails the stream with ProcessError::launchFailed before
    // any event. The exit code never fails the stream. Cancelling the stream sends the child's group the
    // termination request (and SIGKILL after killGrace).
    EventStream stream(const std::filesystem::path& executable, const CommandArguments& arguments,
                       std::optional<ManagerKind> manager = std::nullopt,
                       std::optional<std::string> packageId = std::nullopt,
                       const std::map<std::string, std::string>& extraEnvironment = {},
                       std::optional<std::filesystem::path> workingDirectory = std::nullopt) const;

    // The same with the announcement line given by the caller (the privileged runs mask values in it).
    EventStream stream(const std::filesystem::path& executable, const CommandArguments& arguments,
                       const std::string& announcement, std::optional<ManagerKind> manager,
                       std::optional<std::string> packageId, const std::map<std::string, std::string>& extraEnvironment,
                       std::optional<std::filesystem::path> workingDirectory) const;

    // The runner's environment with `extra` merged in; `extra` wins.
    std::map<std::string, std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) const;
};

} // namespace brindlewick
