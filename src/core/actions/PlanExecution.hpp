#pragma once
// The part of an action that follows its consent, the same for every command: the planned commands run, the
// command reads their outcomes its own way, the work of this process that ends the action runs, what the
// commands claim is checked by listing their packages again, and the versions they replaced become rollback
// points. The command line's plan runner (runPlan) asks before it and prints the summary after it.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/ActionExecutor.hpp"
#include "models/ActionSummary.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

struct Context;
struct ScanReport;

struct PlanExecution {
    // Work of this process that ends the action; runs only when every command ran and succeeded, nothing was
    // cancelled and no stop is requested. False when it failed: the plan's IDs are then booked as failed.
    std::function<bool(const ActionExecutor::Log& log)> followUp;

    // The check of what the commands claim, by listing their packages again: it moves a package the listing
    // does not bear out from the succeeded to the failed ones. Runs after the follow-up, before the rollback
    // points are recorded.
    std::function<void(ActionSummary& summary)> check;

    // The rollback points, when both are set: the replaced versions of the succeeded packages of `before` (the
    // scan before the action) go to `versionsFile` with the version each has now, where known.
    std::optional<std::map<std::string, std::optional<std::string>>> newVersions;
    const ScanReport* before = nullptr;
    std::filesystem::path versionsFile;
};

struct PlanExecutionResult {
    std::vector<CommandOutcome> outcomes;
    // The error of writing the rollback points (the file named); nothing when they were written or none were
    // asked for. The action reports it: a rollback point that could not be written is never a silent loss.
    std::optional<LocalizedError> rollbackFailure;
};

// The one call of the executor (the only one its class lets in): runs `commands` with `executor` (each event to
// `log`; a triggered `stop` ends them as the executor says) and folds their outcomes into `summary`
// (ActionSummaries::record, told whether the executor stops after a failure). executePlan starts with it, and
// the import runs each manager's commands with it. Returns the outcomes.
std::vector<CommandOutcome> runCommands(const ActionExecutor& executor, const std::vector<PlannedCommand>& commands,
                                        const ActionExecutor::Log& log, ActionSummary& summary, StopToken stop = {});

// Runs `commands` with `executor` (each event to `log`) and folds the outcomes into `summary`, then the steps
// of `execution` in the order they are declared.
PlanExecutionResult executePlan(const Context& context, const ActionExecutor& executor,
                                const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& log,
                                ActionSummary& summary, const PlanExecution& execution);

} // namespace brindlewick
