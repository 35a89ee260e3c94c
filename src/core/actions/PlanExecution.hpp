#pragma once
// The part of an action that follows its consent, the same for every command: the planned commands run, the
// command reads their outcomes its own way, the work of this process that ends the action runs, what the
// commands claim is checked by listing their packages again, and the versions they replaced become rollback
// points. The command line's plan runner (runPlan) asks before it and prints the summary after it.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/actions/ActionExecutor.hpp"
#include "models/ActionSummary.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

namespace ListingCheck {

// The reason a succeeded package failed after all, from how its manager lists it now (nothing when it is not
// listed); nothing when the listing bears the claim out.
using Verdict = std::function<std::optional<std::string>(const std::string& id, const ManagedPackage* listed)>;

// The verdict on an update planned from `before`: a package that was outdated there (a newest version known and
// not the installed one) and is still listed at the version it had failed: "still at <version> after the
// update". A package not known to be outdated had nothing to change that the listing could show.
Verdict updatedFrom(const ScanReport& before);

// The managers of the summary's succeeded packages: the ones to list again.
std::set<ManagerKind> managersToList(const ActionSummary& summary);

struct Findings {
    // Each package the verdict failed, with its reason, in the order of the summary.
    std::vector<ActionSummary::Skipped> failed;
    // Each package that stays succeeded and is listed under another ID than the one asked for
    // (brew:python listed as brew:python@3.13): the asked-for ID → the listed one.
    std::map<std::string, std::string> listedAs;
};

// Applies the verdict to each succeeded package of `summary` as `after` lists it (found as the planner finds an
// installed package, under any of its names) and moves the ones it fails from succeeded to failed. A package
// of a manager that `after` has no listing of (its listing failed) proves nothing either way and stays.
Findings apply(ActionSummary& summary, const ScanReport& after, const Verdict& verdict);

} // namespace ListingCheck

struct PlanExecution {
    // A command that fails ends the plan; the later commands are not started (the lines of one fix step).
    bool stopAfterFailure = false;
    // The command's own reading of the outcomes, after they are recorded in the summary.
    std::function<void(ActionSummary& summary, const std::vector<CommandOutcome>& outcomes)> afterCommands;
    // Work of this process that ends the action; runs only when every command ran and succeeded, nothing was
    // cancelled and no stop is requested. False when it failed: the plan's IDs are then booked as failed.
    std::function<bool(const ActionExecutor::Log& log)> followUp;

    // The check by listing again, when set: `listAgain` lists the managers named (nothing when no listing
    // can be made), `failedAfterwards` is told of each package the verdict failed and `listedAs` of each
    // listed under another ID. Nothing is listed after a stop request.
    std::optional<ListingCheck::Verdict> listedAfterwards;
    std::function<std::optional<ScanReport>(const std::set<ManagerKind>& managers)> listAgain;
    std::function<void(const std::string& id, const std::string& reason)> failedAfterwards;
    std::function<void(const std::string& asked, const std::string& listed)> listedAs;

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

// The one call of the executor: runs `commands` with `executor` (each event to `log`; a triggered `stop` ends
// them as the executor says) and folds their outcomes into `summary` (ActionSummaries::record). executePlan
// starts with it, and the import runs each manager's commands with it. Returns the outcomes.
std::vector<CommandOutcome> runCommands(const ActionExecutor& executor, const std::vector<PlannedCommand>& commands,
                                        const ActionExecutor::Log& log, ActionSummary& summary,
                                        bool stoppedAfterFailure = false, StopToken stop = {});

// Runs `commands` with `executor` (each event to `log`) and folds the outcomes into `summary`, then the steps
// of `execution` in the order they are declared.
PlanExecutionResult executePlan(const Context& context, const ActionExecutor& executor,
                                const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& log,
                                ActionSummary& summary, const PlanExecution& execution);

} // namespace brindlewick
