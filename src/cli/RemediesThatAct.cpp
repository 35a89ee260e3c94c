#include "cli/RemediesThatAct.hpp"

#include <map>
#include <optional>
#include <set>

#include "cli/ActionContext.hpp"
#include "core/actions/OutputChecks.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

namespace {

bool lists(const ScanReport& report, ManagerKind manager) {
    for (const auto& status : report.managers)
        if (status.kind == manager && status.available && status.packageCount) return true;
    return false;
}

bool holds(const ScanReport& report, const std::string& id) {
    for (const auto& package : report.packages)
        if (package.id() == id) return true;
    return false;
}

} // namespace

ActionSummary withRemediesThatAct(const Context& context, ActionSummary summary) {
    std::optional<ScanReport> before = ActionContext::shared().before();
    std::map<ManagerKind, std::optional<ScanReport>> listed;
    auto installed = [&](const std::string& id) {
        std::optional<ManagerKind> manager;
        for (ManagerKind kind : ManagerKinds::allCases())
            if (id.rfind(ManagerKinds::rawValue(kind) + ":", 0) == 0) manager = kind;
        if (!manager) return false;
        if (before && lists(*before, *manager)) return holds(*before, id);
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
        return found->second && lists(*found->second, *manager) && holds(*found->second, id);
    };
    auto fit = [&](std::vector<ActionSummary::Skipped>& entries) {
        for (auto& entry : entries) {
            if (!entry.remedy) continue;
            auto update = OutputChecks::Remedies::updateInstead(*entry.remedy);
            if (update && installed(*entry.remedy->packageId)) entry.remedy = update;
        }
    };
    fit(summary.warnings);
    fit(summary.skipped);
    return summary;
}

} // namespace brindlewick
