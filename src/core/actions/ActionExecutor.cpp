#include "core/actions/ActionExecutor.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include "core/Context.hpp"
#include "core/actions/OutputChecks.hpp"
#include "core/actions/RemovalCommand.hpp"
#include "core/macos/SleepGuard.hpp"
#include "core/privileges/AskpassHelper.hpp"
#include "core/privileges/PrivilegeError.hpp"
#include "core/process/SleepWatch.hpp"
#include "core/util/Stop.hpp"
#include "core/util/TreeRemoval.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"
#include "core/util/StoppableCondition.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

struct ActionExecutor::SudoState {
    std::mutex lock;
    bool validated = false;
};

namespace {

// The runner of the planned commands: no time limit of its own worth speaking of, and every child that
// starts is told to the context's listener (the action journal).
ProcessRunner actionRunner(const Context& context, const ExecutableLocator& locator) {
    ProcessRunner runner(locator, ProcessRunner::Duration(3600));
    runner.childNotice = context.actionChildren;
    return runner;
}

} // namespace

ActionExecutor::ActionExecutor(const Context& context, const ExecutableLocator& locator, AuthMode authMode,
                               std::optional<fs::path> cliExecutable)
    : context_(&context), runner_(actionRunner(context, locator)), privileged_(runner_, locator, context),
      authMode_(authMode), cliExecutable_(std::move(cliExecutable)), sudo_(std::make_shared<SudoState>()) {}

namespace {

LogEvent event(LogEvent::Kind kind, const PlannedCommand& command, std::optional<std::string> packageId,
               std::string line) {
    return LogEvent(kind, std::chrono::system_clock::now(), command.manager, std::move(packageId), std::move(line));
}

std::optional<std::string> onlyPackageId(const PlannedCommand& command) {
    if (command.packageIDs.size() == 1) return command.packageIDs.front();
    return std::nullopt;
}

bool isTrashMove(const PlannedCommand& command) {
    return command.executable == fs::path(TrashDestination::mover) && command.arguments.size() == 3 &&
           command.arguments[0] == "-n";
}

bool isRemoval(const PlannedCommand& command) {
    return command.executable == fs::path("/bin/rm") && RemovalCommand::firstOperand(command.arguments);
}

// What the command deletes or moves: the plan's record, or else its operands without a planned identity.
std::vector<ActedPath> actedPaths(const PlannedCommand& command) {
    if (!command.actsOn.empty()) return command.actsOn;
    std::vector<ActedPath> paths;
    if (isTrashMove(command)) paths.push_back({command.arguments[1], std::nullopt});
    if (isRemoval(command))
        for (std::size_t index = *RemovalCommand::firstOperand(command.arguments); index < command.arguments.size();
             ++index)
            paths.push_back({command.arguments[index], std::nullopt});
    return paths;
}

// Waits on the clock that keeps running in sleep; a stop request ends the wait early.
void pause(std::chrono::milliseconds length, StopToken stop) { sleepOrStop(length, stop); }

} // namespace

std::vector<CommandOutcome> ActionExecutor::execute(const std::vector<PlannedCommand>& commands, const Log& log,
                                                    StopToken callerStop) const {
    // The caller's stop and the run's (a signal, a closed output) both end the running command.
    JoinedStop joined(std::move(callerStop), context_->stopToken());
    StopToken stop = joined.token();
    std::string reason = "Brindlewick: " + (commands.empty() ? std::string() : commands.front().title);
    return SleepGuard::keepAwake(*context_, reason, [&] {
        std::vector<CommandOutcome> outcomes;
        for (const auto& command : commands) {
            if (stop.stopRequested()) break;
            log(event(LogEvent::Kind::progress, command, std::nullopt, command.title));
            outcomes.push_back(executeOne(command, log, stop));
            if (outcomes.back().cancelled) break;
            if (stopAfterFailure && !outcomes.back().succeeded()) break;
        }
        return outcomes;
    });
}

CommandOutcome ActionExecutor::executeOne(const PlannedCommand& command, const Log& log, StopToken stop) const {
    std::function<double()> slept;
    if (sleepMeter) {
        slept = sleepMeter();
    } else {
        auto watch = std::make_shared<SleepWatch>();
        slept = [watch] { return watch->sleptSeconds(); };
    }
    CommandOutcome first = runOnce(command, log, stop);
    double seconds = std::max(0.0, std::floor(slept()));
    bool repeat = seconds > 9 && !first.succeeded() && !first.cancelled &&
                  command.privilege != PrivilegeRequirement::root && !stop.stopRequested();
    if (!repeat) return first;
    long minutes = std::max(1L, static_cast<long>(seconds) / 60);
    std::optional<std::string> packageId;
    if (!command.packageIDs.empty()) packageId = command.packageIDs.front();
    std::string m = std::to_string(minutes);
    log(event(LogEvent::Kind::warning, command, packageId,
              tr("The Mac slept for " + m + " min while this ran – trying once more.",
                 "Der Mac hat währenddessen " + m + " Min. geschlafen – noch ein Versuch.")));
    pause(retryPause, stop);
    return runOnce(command, log, stop);
}

std::optional<std::string> ActionExecutor::actedPathProblem(const PlannedCommand& command) const {
    for (const auto& path : actedPaths(command))
        if (auto problem = ConfinedPaths::problem(path, context_->homeDirectory, isRemoval(command))) return problem;
    if (isTrashMove(command)) {
        // `mv -n` follows a link to a folder at its destination; nothing may be there when it starts. The move
        // done here instead takes the next free name.
        fs::path destination = command.arguments[2];
        std::error_code error;
        if (command.privilege == PrivilegeRequirement::root && fs::exists(fs::symlink_status(destination, error)))
            return TrashDestination::takenMessage(command.arguments[1], destination.string());
        if (auto problem =
                ConfinedPaths::problem(ActedPath::observed(destination.parent_path()), context_->homeDirectory))
            return problem;
    }
    return std::nullopt;
}

EventStream ActionExecutor::privilegedStream(const PlannedCommand& command) const {
    PrivilegedCommand privileged{command.executable, command.arguments, command.manager, command.packageIDs,
                                 command.commandLine()};
    if (authMode_ == AuthMode::dialog) return privileged_.authorizedStream(privileged, true);
    {
        // The first root command of an action asks for the password. Later ones renew sudo's cached
        // authentication without asking, which a long action may have outlived; only when that fails is the
        // password asked for again.
        std::lock_guard guard(sudo_->lock);
        bool ready = sudo_->validated && privileged_.renewSudo();
        if (!ready) {
            sudo_->validated = false;
            privileged_.validateSudo();
            sudo_->validated = true;
        }
    }
    // The password may have taken a while: what the command acts on is looked at once more.
    if (auto problem = actedPathProblem(command)) throw LocalizedError(*problem, *problem);
    return privileged_.sudoStream(privileged);
}

CommandOutcome ActionExecutor::runOnce(const PlannedCommand& command, const Log& log, StopToken stop) const {
    CommandOutcome outcome{command, std::nullopt, std::nullopt, false, {}, std::nullopt};
    auto fail = [&](const std::string& message, bool cancelled) {
        outcome.exitCode.reset();
        outcome.error = message;
        outcome.cancelled = cancelled;
        outcome.warnings.clear();
        log(event(LogEvent::Kind::warning, command, std::nullopt, message));
        return outcome;
    };

    if (auto problem = actedPathProblem(command)) return fail(*problem, false);
    if (isRemoval(command) && command.privilege != PrivilegeRequirement::root) {
        // Deleted here rather than by `rm`: every folder is opened without following a link and emptied
        // through its descriptor, so a folder swapped for a link while the removal runs leads nowhere. The
        // events are those of the command it stands for.
        log(LogEvent(LogEvent::Kind::progress, std::chrono::system_clock::now(), command.manager,
                     onlyPackageId(command), "$ " + command.commandLine()));
        // A path that cannot be removed (a mount inside it) does not keep the others: each is tried, and each
        // that failed is named. A stop inside a path's walk or between two paths ends the removal there: the
        // path cut off and the paths left are named, so the record says what was removed.
        std::vector<std::string> failures;
        const std::vector<ActedPath> paths = actedPaths(command);
        std::size_t next = 0;
        for (; next < paths.size() && !stop.stopRequested(); ++next) {
            try {
                ConfinedPaths::remove(paths[next], context_->homeDirectory, removalStep, stop);
            } catch (const TreeRemoval::Stopped& error) {
                failures.push_back(error.what());
                outcome.cancelled = true;
                ++next;
                break;
            } catch (const std::exception& error) {
                failures.push_back(error.what());
            }
        }
        if (next < paths.size()) {
            std::string left;
            for (std::size_t rest = next; rest < paths.size(); ++rest)
                left += (left.empty() ? "" : ", ") + ("“" + paths[rest].path.string() + "”");
            outcome.cancelled = true;
            failures.push_back(tr("Cut off: Brindlewick was stopped before it removed " + left + ".",
                                  "Abgebrochen: Brindlewick wurde beendet, bevor es " + left + " entfernte."));
        }
        if (!failures.empty()) {
            std::string all;
            for (const auto& failure : failures) {
                // A removal that left several entries names each on a line, and each is a warning of its own.
                for (const auto& line : text::split(failure, "\n"))
                    log(event(LogEvent::Kind::warning, command, std::nullopt, line));
                all += (all.empty() ? "" : "\n") + failure;
            }
            outcome.error = all;
            return outcome;
        }
        log(LogEvent(LogEvent::Kind::exit, std::chrono::system_clock::now(), command.manager, onlyPackageId(command),
                     std::nullopt, 0));
        outcome.exitCode = 0;
        return outcome;
    }
    if (isTrashMove(command) && command.privilege != PrivilegeRequirement::root) {
        // Moved here rather than by `mv`: the rename neither follows nor replaces a link at the Trash name, and
        // a name taken since the plan gives way to the next free one. The events are those of the command it
        // stands for, with the name the item got.
        PlannedCommand done = command;
        std::optional<std::string> failure;
        try {
            fs::path moved = ConfinedPaths::moveToTrash(actedPaths(command).front(), command.arguments[2],
                                                        context_->homeDirectory, context_->now());
            done.arguments = TrashDestination::moveArguments(command.arguments[1], moved);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        log(LogEvent(LogEvent::Kind::progress, std::chrono::system_clock::now(), command.manager,
                     onlyPackageId(command), "$ " + done.commandLine()));
        if (failure) return fail(*failure, false);
        log(LogEvent(LogEvent::Kind::exit, std::chrono::system_clock::now(), command.manager, onlyPackageId(command),
                     std::nullopt, 0));
        outcome.exitCode = 0;
        return outcome;
    }

    std::optional<AskpassHelper> helper;
    std::vector<std::string> head;
    std::deque<std::string> tail;
    bool stopped = false;
    try {
        std::optional<EventStream> stream;
        if (command.privilege == PrivilegeRequirement::root) {
            stream.emplace(privilegedStream(command));
        } else {
            std::map<std::string, std::string> extra;
            if (command.privilege == PrivilegeRequirement::toolManaged && authMode_ == AuthMode::dialog &&
                cliExecutable_) {
                helper.emplace(temporaryFolder(*context_), *cliExecutable_);
                extra["SUDO_ASKPASS"] = helper->scriptPath().string();
            }
            stream.emplace(runner_.stream(command.executable, command.arguments, command.manager,
                                          onlyPackageId(command), extra, std::nullopt));
        }
        while (true) {
            auto next = stream->next(stop);
            if (!next) {
                stopped = stop.stopRequested();
                break;
            }
            const LogEvent& item = *next;
            if (item.type == LogEvent::Kind::exit) {
                outcome.exitCode = item.exitCode;
            } else if ((item.type == LogEvent::Kind::standardOutput || item.type == LogEvent::Kind::standardError) &&
                       item.line) {
                if (item.type == LogEvent::Kind::standardError && !text::trimmed(*item.line).empty())
                    outcome.lastErrorLine = *item.line;
                if (head.size() < keptHeadLines) {
                    head.push_back(*item.line);
                } else {
                    tail.push_back(*item.line);
                    if (tail.size() > keptTailLines) tail.pop_front();
                }
            }
            log(item);
        }
    } catch (const PrivilegeError& error) {
        if (helper) helper->remove();
        return fail(error.what(), error.kind() == PrivilegeError::Kind::cancelled);
    } catch (const std::exception& error) {
        if (helper) helper->remove();
        return fail(error.what(), false);
    }
    if (helper) helper->remove();
    if (stopped) {
        // Cut off while it ran: whatever the manager did so far is unknown, so the step is marked as cut
        // off (the summary then says cancelled) and its package counts as not done.
        outcome.cancelled = true;
        outcome.error = tr("Cut off: Brindlewick was stopped while this ran.",
                           "Abgebrochen: Brindlewick wurde beendet, während dies lief.");
        log(event(LogEvent::Kind::warning, command, onlyPackageId(command), *outcome.error));
        return outcome;
    }

    // A move into the Trash that left the item in place ended well for `mv -n`, not for the user.
    if (outcome.exitCode == std::optional<std::int32_t>(0))
        if (auto problem = TrashDestination::unmoved(command.executable, command.arguments))
            return fail(*problem, false);

    head.insert(head.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    outcome.warnings = OutputChecks::warnings(command.manager, head);
    for (const auto& warning : outcome.warnings)
        log(event(LogEvent::Kind::warning, command, warning.packageId, warning.text));
    return outcome;
}

namespace ActionSummaries {

std::vector<std::string> unique(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& text : texts)
        if (seen.insert(text).second) result.push_back(text);
    return result;
}

void record(ActionSummary& summary, const std::vector<CommandOutcome>& outcomes,
            const std::vector<PlannedCommand>& planned, bool stoppedAfterFailure) {
    std::unordered_set<PlannedCommand, PlannedCommandHash> ran;
    for (const auto& outcome : outcomes) {
        if (outcome.cancelled) summary.cancelled = true;
        auto& target = outcome.succeeded() ? summary.succeeded : summary.failed;
        target.insert(target.end(), outcome.command.packageIDs.begin(), outcome.command.packageIDs.end());
        if (auto reason = outcome.failureReason())
            for (const auto& id : outcome.command.packageIDs) summary.addFailureReason(id, *reason);
        for (const auto& warning : outcome.warnings) {
            std::string id = warning.packageId                     ? *warning.packageId
                             : !outcome.command.packageIDs.empty() ? outcome.command.packageIDs.front()
                                                                   : ManagerKinds::rawValue(outcome.command.manager);
            summary.warnings.push_back(ActionSummary::Skipped{id, warning.text, warning.remedy});
        }
        ran.insert(outcome.command);
    }
    bool afterFailure =
        stoppedAfterFailure && !outcomes.empty() && !outcomes.back().succeeded() && !outcomes.back().cancelled;
    std::string notRun = afterFailure ? tr("not run – an earlier command failed",
                                           "nicht ausgeführt – ein früherer Befehl ist gescheitert")
                                      : texts::notRunCancelled();
    for (const auto& command : planned) {
        if (ran.count(command)) continue;
        for (const auto& id : command.packageIDs)
            summary.skipped.push_back(ActionSummary::Skipped{id, notRun, std::nullopt});
    }
    summary.failed = unique(summary.failed);
    std::unordered_set<std::string> failed(summary.failed.begin(), summary.failed.end());
    std::vector<std::string> succeeded;
    for (const auto& id : unique(summary.succeeded))
        if (!failed.count(id)) succeeded.push_back(id);
    summary.succeeded = std::move(succeeded);
    std::vector<ActionSummary::Skipped> skipped;
    for (const auto& entry : summary.skipped)
        if (std::find(skipped.begin(), skipped.end(), entry) == skipped.end()) skipped.push_back(entry);
    summary.skipped = std::move(skipped);
}

} // namespace ActionSummaries

} // namespace brindlewick
