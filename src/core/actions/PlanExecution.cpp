/*
 * Runs planned commands and folds their outcomes into a summary that each later step reads and may
 * correct. The follow-up and then the check can move IDs from succeeded to failed, and the
 * rollback points are recorded last, from what is left. The returned outcomes keep what the
 * commands themselves reported.
 */
#include "core/actions/PlanExecution.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/history/VersionStore.hpp"

namespace brindlewick {

std::vector<CommandOutcome> runCommands(const ActionExecutor& executor, const std::vector<PlannedCommand>& commands,
                                        const ActionExecutor::Log& log, ActionSummary& summary, StopToken stop) {
    auto outcomes = executor.execute(commands, log, std::move(stop));
    ActionSummaries::record(summary, outcomes, commands, executor.stopAfterFailure);
    return outcomes;
}

PlanExecutionResult executePlan(const Context& context, const ActionExecutor& executor,
                                const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& log,
                                ActionSummary& summary, const PlanExecution& execution) {
    PlanExecutionResult result;
    result.outcomes = runCommands(executor, commands, log, summary);

    // There is one outcome per command that ran, so a shorter list means some never started and
    // the follow-up must not run.
    bool allRan = result.outcomes.size() == commands.size();
    if (execution.followUp && allRan && summary.failed.empty() && !summary.cancelled && !context.stopRequested() &&
        !execution.followUp(log)) {
        std::vector<std::string> ids;
        for (const auto& command : commands)
            ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
        // Two commands may decide the same ID; without unique it would be booked as failed twice.
        for (const auto& id : ActionSummaries::unique(ids)) {
            std::erase(summary.succeeded, id);
            summary.failed.push_back(id);
        }
    }

    if (execution.check) execution.check(summary);

    // Runs after the check, so a package the check moved to failed is no longer among the
    // succeeded ones here.
    if (execution.newVersions && execution.before) {
        VersionStore store(execution.versionsFile, context.now);
        result.rollbackFailure = store.recordSucceeded(summary, *execution.before, *execution.newVersions);
    }
    return result;
}

} // namespace brindlewick
