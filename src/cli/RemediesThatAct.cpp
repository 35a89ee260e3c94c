/*
 * Rewrites install remedies in a summary according to what is installed. Each remedy's package ID
 * is traced to its manager, looked up in the earlier scan or in a fresh listing of that manager,
 * and exchanged only if the package is found. Fresh listings are kept for the length of one call.
 */
#include "cli/RemediesThatAct.hpp"

#include <map>
#include <optional>
#include <set>

#include "cli/ActionContext.hpp"
#include "core/actions/OutputChecks.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/ScanReport.hpp"
#include "models/util/CanonicalText.hpp"

namespace brindlewick {

namespace {

// Separates a report that can answer for this manager from one where a missing package proves
// nothing.
bool lists(const ScanReport& report, ManagerKind manager) {
    for (const auto& status : report.managers)
        if (status.kind == manager && status.available && status.packageCount) return true;
    return false;
}

// The pointer leads into `report` and is valid only as long as that report is.
const ManagedPackage* holding(const ScanReport& report, const std::string& id) {
    for (const auto& package : report.packages)
        if (text::sameCanonical(package.id(), id)) return &package;
    return nullptr;
}

} // namespace

ActionSummary withRemediesThatAct(const Context& context, ActionSummary summary) {
    std::optional<ScanReport> before = ActionContext::shared().before();
    // An empty optional marks a manager whose scan failed, so it is not tried again for the next
    // remedy. Map nodes do not move, so pointers into stored reports survive later insertions.
    std::map<ManagerKind, std::optional<ScanReport>> listed;
    // The installed package of that ID, or nothing (not installed, or its manager could not be listed).
    auto installed = [&](const std::string& id) -> const ManagedPackage* {
        std::optional<ManagerKind> manager;
        for (ManagerKind kind : ManagerKinds::allCases())
            if (id.rfind(ManagerKinds::rawValue(kind) + ":", 0) == 0) manager = kind;
        if (!manager) return nullptr;
        if (before && lists(*before, *manager)) return holding(*before, id);
        auto found = listed.find(*manager);
        if (found == listed.end()) {
            std::optional<ScanReport> report;
            const ActionScanners& scanners = ActionContext::scanners();
            try {
                if (scanners.scan) report = scanners.scan(context, std::set<ManagerKind>{*manager}, false);
            } catch (const std::exception&) {
                report.reset();
            }
            found = listed.emplace(*manager, std::move(report)).first;
        }
        if (!found->second || !lists(*found->second, *manager)) return nullptr;
        return holding(*found->second, id);
    };
    auto fit = [&](std::vector<ActionSummary::Skipped>& entries) {
        for (auto& entry : entries) {
            // Only an install remedy names a package that may be installed already.
            if (!entry.remedy || entry.remedy->kind != ActionSummary::Remedy::Kind::install || !entry.remedy->packageId)
                continue;
            const ManagedPackage* package = installed(*entry.remedy->packageId);
            if (!package) continue;
            // Without a replacement the original remedy stays.
            if (auto instead = OutputChecks::Remedies::forInstalled(*entry.remedy, *package)) entry.remedy = instead;
        }
    };
    fit(summary.warnings);
    fit(summary.skipped);
    return summary;
}

} // namespace brindlewick
