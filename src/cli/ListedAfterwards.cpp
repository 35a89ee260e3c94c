#include "cli/ListedAfterwards.hpp"

#include <map>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "models/L10n.hpp"
#include "models/LogEvent.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick::ListedAfterwards {

namespace {

// The managers of the summary's succeeded packages: the ones to list again.
std::set<ManagerKind> managersToList(const ActionSummary& summary) {
    std::set<ManagerKind> managers;
    for (const auto& id : summary.succeeded)
        if (auto name = PackfileService::splitID(id)) managers.insert(name->first);
    return managers;
}

// The managers named, listed by the run's scanner; nothing when the run has none.
std::optional<ScanReport> listAgain(const Context& context, const std::set<ManagerKind>& managers) {
    const ActionScanners& scanners = ActionContext::scanners();
    if (!scanners.scan) return std::nullopt;
    return scanners.scan(context, managers, false);
}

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

} // namespace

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

std::map<std::string, std::string> failWhereNot(const Context& context, EventPrinter& printer, ActionSummary& summary,
                                                const Verdict& verdict) {
    std::map<std::string, std::string> listedAs;
    if (summary.succeeded.empty() || context.stopRequested()) return listedAs;
    auto after = listAgain(context, managersToList(summary));
    if (!after) return listedAs;
    auto findings = apply(summary, *after, verdict);
    for (const auto& [asked, listed] : findings.listedAs) ActionContext::shared().noteListedAs(asked, listed);
    for (const auto& failed : findings.failed) nameFailure(context, printer, failed.packageId, failed.reason);
    return findings.listedAs;
}

void nameFailure(const Context& context, EventPrinter& printer, const std::string& id, const std::string& reason) {
    printer.failureReason(id, reason);
    // The summary names it beside the package; the NDJSON stream and the record of the run get the event.
    std::optional<ManagerKind> manager;
    if (auto split = PackfileService::splitID(id)) manager = split->first;
    LogEvent event(LogEvent::Kind::warning, context.now(), manager, id, id + ": " + reason);
    if (printer.json())
        printer.sink()(event);
    else
        ActionContext::shared().append(event);
}

} // namespace brindlewick::ListedAfterwards
