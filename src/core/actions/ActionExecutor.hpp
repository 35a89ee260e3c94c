#pragma once
// Runs planned commands strictly one after another, each with the rights it needs, streams every output
// line to a log function as it arrives, checks the output for known problems and gives back one
// CommandOutcome per command that ran (always a prefix of the list). It never throws: every failure becomes
// an outcome. Its commands run only through the engine's runCommands, in core/actions/PlanExecution.hpp, which
// folds the outcomes into the action's summary with ActionSummaries::record.
//
// Rights: `none` runs plainly; `root` goes through sudo in the terminal (validated once, later renewed
// without asking while the cache lasts) or through the administrator dialog; `toolManaged` runs plainly,
// and in dialog mode with SUDO_ASKPASS naming a password helper that runs the tool's `askpass` command.
// A command that failed while the Mac slept 10 seconds or more is tried once more (never a root command).
// A cancelled administrator dialog stops the list.
//
// Copies share the sudo state, so a copy used later in the same action does not ask again.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include "core/util/Stop.hpp"
#include <vector>

#include "core/actions/PlannedCommand.hpp"
#include "core/privileges/AuthMode.hpp"
#include "core/privileges/PrivilegedRunner.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/ActionSummary.hpp"
#include "models/LogEvent.hpp"

namespace brindlewick {

struct Context;

class ActionExecutor {
  public:
    using Log = std::function<void(const LogEvent&)>;

    // The output checks see the first keptHeadLines lines of an attempt and the last keptTailLines after
    // those (managers print their failure marker at the end). Every line is logged either way.
    static constexpr std::size_t keptHeadLines = 5000;
    static constexpr std::size_t keptTailLines = 1000;

    // `context` is the outside world (tool paths, temporary folder, standard error for sudo's prompt) and
    // must outlive the executor. `cliExecutable` is the tool's own program, for the password helper.
    ActionExecutor(const Context& context, const ExecutableLocator& locator, AuthMode authMode,
                   std::optional<std::filesystem::path> cliExecutable);

    const ProcessRunner& runner() const { return runner_; }
    AuthMode authMode() const { return authMode_; }

    // Seams for tests: how many seconds the Mac slept since a measurement began (default: a SleepWatch
    // started when the factory is called), and the pause before the repeated attempt (default 5 s).
    std::function<std::function<double()>()> sleepMeter;
    std::chrono::milliseconds retryPause{5000};
    // Seam for tests: told of each folder a removal is about to open (TreeRemoval::Step).
    std::function<void(const std::filesystem::path&)> removalStep;

    // When set, a command that did not succeed ends the list: the later ones are not started, and the summary
    // runCommands records names them as not run because of it. The lines of one fix step depend on each other
    // (make a folder, copy into it, remove the old copy).
    bool stopAfterFailure = false;

  private:
    // The one way in is the engine's runCommands, in core/actions/PlanExecution.hpp: every command that runs is
    // folded into an action's summary there, and nothing else in the program can call execute past it.
    friend std::vector<CommandOutcome> runCommands(const ActionExecutor& executor,
                                                   const std::vector<PlannedCommand>& commands, const Log& log,
                                                   ActionSummary& summary, StopToken stop);

    // Runs the commands in order. A removal (`/bin/rm -rf --`) or a move into the Trash runs only when what it
    // acts on is still what the plan saw, reached without a link (ConfinedPaths), checked just before it
    // starts (for a root command again after the password); a move into the Trash without administrator
    // rights is done by the executor itself, so nothing at the Trash name is followed or replaced, and so is
    // a removal without them, through open folders (TreeRemoval), so no path is walked twice.
    // `log` gets every event, one at a time and in order, from this thread.
    // A triggered `stop`, or the run's stop of the context, ends the running command's stream (its process
    // group gets SIGTERM, then SIGKILL, and is waited for), marks its outcome cancelled with a "cut off"
    // message and starts no further command.
    std::vector<CommandOutcome> execute(const std::vector<PlannedCommand>& commands, const Log& log,
                                        StopToken stop = {}) const;

    CommandOutcome executeOne(const PlannedCommand& command, const Log& log, StopToken stop) const;
    CommandOutcome runOnce(const PlannedCommand& command, const Log& log, StopToken stop) const;
    EventStream privilegedStream(const PlannedCommand& command) const;
    // Why the command may not act on its paths now; nothing when it may or acts on no path of its own.
    std::optional<std::string> actedPathProblem(const PlannedCommand& command) const;

    struct SudoState;
    const Context* context_;
    ProcessRunner runner_;
    PrivilegedRunner privileged_;
    AuthMode authMode_;
    std::optional<std::filesystem::path> cliExecutable_;
    std::shared_ptr<SudoState> sudo_;
};

namespace ActionSummaries {
// Folds the outcomes of one execute() into the summary: succeeded and failed IDs (an ID that failed anywhere
// counts as failed), the warnings with their remedies, "not run (cancelled)" for planned commands that got
// no outcome, and the cancelled mark. Repeats are removed from succeeded, failed and skipped; warnings keep
// every entry. `stoppedAfterFailure`: the executor ran with stopAfterFailure, so when the last outcome
// failed without being cancelled the commands after it are "not run – an earlier command failed".
void record(ActionSummary& summary, const std::vector<CommandOutcome>& outcomes,
            const std::vector<PlannedCommand>& planned, bool stoppedAfterFailure = false);
// The list without repeats, each text at its first position.
std::vector<std::string> unique(const std::vector<std::string>& texts);
} // namespace ActionSummaries

} // namespace brindlewick
