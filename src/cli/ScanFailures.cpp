#include "cli/ScanFailures.hpp"

#include <algorithm>

#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "core/Context.hpp"
#include "models/L10n.hpp"
#include "models/LogEvent.hpp"

namespace brindlewick {

ScanFailures::ScanFailures(const ScanReport& report, bool outdatedNeeded) {
    for (const auto& status : report.managers) {
        if (!status.available || !status.error) continue;
        // A status with a package count listed its packages; only the newest versions are missing then.
        if (status.packageCount && !outdatedNeeded) continue;
        errors_[status.kind] = *status.error;
    }
}

bool ScanFailures::containsPackage(const std::string& packageId) const {
    auto colon = packageId.find(':');
    if (colon == std::string::npos) return false;
    auto kind = ManagerKinds::fromRawValue(packageId.substr(0, colon));
    return kind && contains(*kind);
}

std::string ScanFailures::message(ManagerKind kind, const std::string& error) {
    std::string name = ManagerKinds::displayName(kind);
    return tr(name + ": its scan failed (" + error + ")", name + ": Scan fehlgeschlagen (" + error + ")");
}

void ScanFailures::record(const Context& context, EventPrinter& printer, ActionSummary& summary,
                          const std::optional<std::set<ManagerKind>>& scope) const {
    for (const auto& [kind, error] : errors_) {
        if (scope && !scope->count(kind)) continue;
        LogEvent event(LogEvent::Kind::warning, context.now(), kind, std::nullopt, message(kind, error));
        if (printer.json())
            printer.sink()(event);
        else
            ActionContext::shared().append(event);
        std::string prefix = ManagerKinds::rawValue(kind) + ":";
        bool listed = std::any_of(summary.failed.begin(), summary.failed.end(), [&](const std::string& id) {
            return id.compare(0, prefix.size(), prefix) == 0;
        });
        if (!listed) summary.failed.push_back(ManagerKinds::rawValue(kind));
    }
}

} // namespace brindlewick
