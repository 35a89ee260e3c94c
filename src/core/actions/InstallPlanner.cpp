/*
 * Works in two stages around the runs that install and switch packages. First plan turns the
 * requests and a scan into an import plan, a list of switches and a list of skips; once the runs
 * have reported, combine joins those skips with their summaries. Neither method keeps state, so
 * the caller has to carry the skipped list from the first to the second.
 */
#include "core/actions/InstallPlanner.hpp"

#include <algorithm>
#include <set>

#include "core/actions/PackfileService.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

InstallPlanner::Result InstallPlanner::plan(const std::vector<Request>& requests,
                                            const std::optional<std::string>& version, const ScanReport& report) {
    Result result;
    result.importPlan.source = source;
    std::set<std::string> seen;
    for (const auto& request : requests) {
        Packfile::Entry entry{request.manager, request.identifier, request.identifier, version, std::nullopt};
        // The ID is recorded before the lookup, so a repeat is dropped whichever list the first
        // one went to, and the skipped count never includes it.
        if (!seen.insert(entry.id()).second) continue;
        auto installed = PackfileService::installedPackage(report, entry.manager, entry.identifier);
        if (!installed) {
            result.importPlan.toInstall.push_back(std::move(entry));
        } else if (version && *version != installed->installedVersion) {
            // Reached only with a requested version, compared as plain text: 1.2 against an
            // installed 1.2.0 is a switch. Without a version an installed package is skipped.
            result.switches.push_back(Switch{*installed, *version});
        } else {
            result.skipped.push_back(
                ActionSummary::Skipped{entry.id(),
                                       tr("already installed (" + installed->installedVersion + ")",
                                          "bereits installiert (" + installed->installedVersion + ")"),
                                       std::nullopt});
        }
    }
    result.importPlan.alreadyInstalled = static_cast<std::int64_t>(result.skipped.size());

    // A manager that the report lacks counts as missing just like one reported unavailable, since
    // only available kinds enter this set.
    std::set<ManagerKind> available;
    for (const auto& status : report.managers)
        if (status.available) available.insert(status.kind);
    std::vector<ManagerKind> missing;
    for (const auto& entry : result.importPlan.toInstall)
        if (!available.count(entry.manager) &&
            std::find(missing.begin(), missing.end(), entry.manager) == missing.end())
            missing.push_back(entry.manager);
    std::sort(missing.begin(), missing.end(),
              [](ManagerKind a, ManagerKind b) { return ManagerKinds::position(a) < ManagerKinds::position(b); });
    result.importPlan.missingManagers = std::move(missing);
    return result;
}

ActionSummary InstallPlanner::combine(const std::vector<ActionSummary::Skipped>& plannerSkipped,
                                      const ActionSummary& importSummary,
                                      const std::optional<ActionSummary>& switchSummary) {
    ActionSummary summary = importSummary;
    // Replaces the copied import skips so that the planner's come first; the next line appends the
    // import's again.
    summary.skipped = plannerSkipped;
    summary.skipped.insert(summary.skipped.end(), importSummary.skipped.begin(), importSummary.skipped.end());
    // The copy already carries the import run's successes, failures, warnings and cancelled flag.
    if (!switchSummary) return summary;
    const ActionSummary& switched = *switchSummary;
    summary.succeeded.insert(summary.succeeded.end(), switched.succeeded.begin(), switched.succeeded.end());
    summary.failed.insert(summary.failed.end(), switched.failed.begin(), switched.failed.end());
    for (const auto& failure : switched.failures) summary.addFailureReason(failure.packageId, failure.reason);
    summary.skipped.insert(summary.skipped.end(), switched.skipped.begin(), switched.skipped.end());
    summary.warnings.insert(summary.warnings.end(), switched.warnings.begin(), switched.warnings.end());
    summary.cancelled = importSummary.cancelled || switched.cancelled;
    return summary;
}

} // namespace brindlewick
