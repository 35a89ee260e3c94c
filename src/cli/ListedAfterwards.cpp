#include "cli/ListedAfterwards.hpp"

#include <map>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/PackageIDs.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "models/L10n.hpp"
#include "models/LogEvent.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick::ListedAfterwards {

std::map<std::string, std::string> failWhereNot(const Context& context, EventPrinter& printer, ActionSummary& summary,
                                                const Verdict& verdict) {
    std::map<std::string, std::string> listedAs;
    if (summary.succeeded.empty() || context.stopRequested()) return listedAs;
    const ActionScanners& scanners = ActionContext::scanners();
    if (!scanners.scan) return listedAs;
    std::set<ManagerKind> managers;
    for (const auto& id : summary.succeeded) managers.insert(PackageIDs::parse(id).manager);
    ScanReport after = scanners.scan(context, managers, false);
    std::set<ManagerKind> listed;
    for (const auto& status : after.managers)
        if (status.available && !status.error) listed.insert(status.kind);
    std::vector<std::string> confirmed;
    PackfileService::InstalledPackages installed(after);
    for (const auto& id : summary.succeeded) {
        PackageName name = PackageIDs::parse(id);
        if (!listed.count(name.manager)) {
            confirmed.push_back(id);
            continue;
        }
        auto package = installed.find(name.manager, name.identifier);
        auto reason = verdict(id, package);
        if (!reason) {
            confirmed.push_back(id);
            if (package && package->id() != id) {
                listedAs.emplace(id, package->id());
                ActionContext::shared().noteListedAs(id, package->id());
            }
            continue;
        }
        summary.failed.push_back(id);
        nameFailure(context, printer, id, *reason);
    }
    summary.succeeded = std::move(confirmed);
    return listedAs;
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

} // namespace brindlewick::ListedAfterwards
