#include "core/actions/PlanExecution.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/history/VersionStore.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

namespace ListingCheck {

Verdict updatedFrom(const ScanReport& before) {
    std::map<std::string, std::string> outdated;
    for (const auto& package : before.packages)
        if (package.isOutdated && package.latestVersion && *package.latestVersion != package.installedVersion)
            outdated.emplace(package.id(), package.installedVersion);
    return [outdated = std::move(outdated)](const std::string& id,
                                            const ManagedPackage* listed) -> std::optional<std::string> {
        auto was = outdated.find(id);
        if (!listed || was == outdated.end() || listed->installedVersion != was->second) return std::nullopt;
        return tr("still at " + was->second + " after the update", "nach dem Update noch bei " + was->second);
    };
}

std::set<ManagerKind> managersToList(const ActionSummary& summary) {
    std::set<ManagerKind> managers;
    for (const auto& id : summary.succeeded)
        if (auto name = PackfileService::splitID(id)) managers.insert(name->first);
    return managers;
}

Findings apply(ActionSummary& summary, const ScanReport& after, const Verdict& verdict) {
    Findings findings;
    std::set<ManagerKind> listed;
    for (const auto& status : after.managers)
        if (status.available && !status.error) listed.insert(status.kind);
    std::vector<std::string> confirmed;
    PackfileService::InstalledPackages installed(after);
    for (const auto& id : summary.succeeded) {
        // An ID that names no manager was never planned from a listing: there is nothing to look it up in.
        auto name = PackfileService::splitID(id);
        if (!name || !listed.count(name->first)) {
            confirmed.push_back(id);
            continue;
        }
        auto package = installed.find(name->first, name->second);
        auto reason = verdict(id, package);
        if (!reason) {
            confirmed.push_back(id);
            if (package && package->id() != id) findings.listedAs.emplace(id, package->id());
            continue;
        }
        summary.failed.push_back(id);
        findings.failed.push_back(ActionSummary::Skipped{id, *reason, std::nullopt});
    }
    summary.succeeded = std::move(confirmed);
    return findings;
}

} // namespace ListingCheck

std::vector<CommandOutcome> runCommands(const ActionExecutor& executor, const std::vector<PlannedCommand>& commands,
                                        const ActionExecutor::Log& log, ActionSummary& summary,
                                        bool stoppedAfterFailure, StopToken stop) {
    auto outcomes = executor.execute(commands, log, std::move(stop));
    ActionSummaries::record(summary, outcomes, commands, stoppedAfterFailure);
    return outcomes;
}

PlanExecutionResult executePlan(const Context& context, const ActionExecutor& executor,
                                const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& log,
                                ActionSummary& summary, const PlanExecution& execution) {
    PlanExecutionResult result;
    result.outcomes = runCommands(executor, commands, log, summary, execution.stopAfterFailure);
    if (execution.afterCommands) execution.afterCommands(summary, result.outcomes);

    bool allRan = result.outcomes.size() == commands.size();
    if (execution.followUp && allRan && summary.failed.empty() && !summary.cancelled && !context.stopRequested() &&
        !execution.followUp(log)) {
        std::vector<std::string> ids;
        for (const auto& command : commands)
            ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
        for (const auto& id : ActionSummaries::unique(ids)) {
            std::erase(summary.succeeded, id);
            summary.failed.push_back(id);
        }
    }

    if (execution.listedAfterwards && execution.listAgain && !summary.succeeded.empty() && !context.stopRequested())
        if (auto after = execution.listAgain(ListingCheck::managersToList(summary))) {
            auto findings = ListingCheck::apply(summary, *after, *execution.listedAfterwards);
            if (execution.listedAs)
                for (const auto& [asked, listed] : findings.listedAs) execution.listedAs(asked, listed);
            if (execution.failedAfterwards)
                for (const auto& failed : findings.failed) execution.failedAfterwards(failed.packageId, failed.reason);
        }

    if (execution.newVersions && execution.before) {
        VersionStore store(execution.versionsFile, context.now);
        result.rollbackFailure = store.recordSucceeded(summary, *execution.before, *execution.newVersions);
    }
    return result;
}

} // namespace brindlewick
