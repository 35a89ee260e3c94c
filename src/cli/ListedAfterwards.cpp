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

namespace brindlewick::ListedAfterwards {

void failWhereNot(const Context& context, EventPrinter& printer, ActionSummary& summary, const Verdict& verdict) {
    if (summary.succeeded.empty() || context.stopRequested()) return;
    const ActionScanners& scanners = ActionContext::scanners();
    if (!scanners.scan) return;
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
        auto reason = verdict(id, installed.find(name.manager, name.identifier));
        if (!reason) {
            confirmed.push_back(id);
            continue;
        }
        summary.failed.push_back(id);
        printer.failureReason(id, *reason);
        // The summary names it beside the package; the NDJSON stream and the record of the run get the event.
        LogEvent event(LogEvent::Kind::warning, context.now(), name.manager, id, id + ": " + *reason);
        if (printer.json())
            printer.sink()(event);
        else
            ActionContext::shared().append(event);
    }
    summary.succeeded = std::move(confirmed);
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
