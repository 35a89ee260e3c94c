/*
 * Keeps, for each manager, why its scan result cannot be relied on, and turns that into reasons,
 * log events and summary entries. Each status passes one filter that fills the error map; the sets
 * of managers not running and of managers with listed packages only mark entries of that map. The
 * reason text is chosen from these marks, and recording uses it for both the log and the summary.
 * Managers that are not installed are ignored there and named by separate functions.
 */
#include "cli/ScanFailures.hpp"

#include <algorithm>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "core/Context.hpp"
#include "models/L10n.hpp"
#include "models/LogEvent.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

ScanFailures::ScanFailures(const ScanReport& report, bool outdatedNeeded) {
    for (const auto& status : report.managers) add(status, outdatedNeeded);
}

// The need is decided for each manager: one that listed its packages but lacks newest versions
// counts as failed only if it is in the set.
ScanFailures::ScanFailures(const ScanReport& report, const std::set<ManagerKind>& outdatedNeededBy) {
    for (const auto& status : report.managers) add(status, outdatedNeededBy.count(status.kind) > 0);
}

void ScanFailures::add(const ManagerStatus& status, bool outdatedNeeded) {
    if (!status.available || !status.error) return;
    // A status with a package count listed its packages; only the newest versions are missing then. With
    // an outdated count as well they were learnt, and its error is a warning only (an index that could
    // not be refreshed, names that could not be listed).
    if (status.packageCount && (!outdatedNeeded || status.outdatedCount)) return;
    errors_[status.kind] = *status.error;
    if (status.notRunning) notRunning_.insert(status.kind);
    if (status.packageCount) listed_.insert(status.kind);
}

// Also true when errors exist but all belong to managers that are not running; `reason` still has
// a text for those.
bool ScanFailures::empty() const {
    return std::all_of(errors_.begin(), errors_.end(),
                       [this](const auto& entry) { return notRunning_.count(entry.first) > 0; });
}

// Cuts at the first colon. An ID without a colon or with an unknown manager before it gives false.
bool ScanFailures::containsPackage(const std::string& packageId) const {
    auto colon = packageId.find(':');
    if (colon == std::string::npos) return false;
    auto kind = ManagerKinds::fromRawValue(packageId.substr(0, colon));
    return kind && contains(*kind);
}

namespace {
std::string scanFailedReason(const std::string& error) {
    return tr("its scan failed (" + error + ")", "Scan fehlgeschlagen (" + error + ")");
}
} // namespace

// Returns an empty string for a manager without a recorded error.
std::string ScanFailures::reason(ManagerKind kind) const {
    auto found = errors_.find(kind);
    if (found == errors_.end()) return {};
    return listed_.count(kind) ? notCheckedReason(found->second) : scanFailedReason(found->second);
}

// Reads the report directly, independent of what an instance has collected, and leaves out
// managers that are not running.
std::vector<ManagerKind> ScanFailures::newestUnknown(const ScanReport& report) {
    std::vector<ManagerKind> kinds;
    for (const auto& status : report.managers)
        if (status.available && status.error && status.packageCount && !status.outdatedCount && !status.notRunning)
            kinds.push_back(status.kind);
    return kinds;
}

std::string ScanFailures::notCheckedReason(const std::string& error) {
    return tr("its newest versions were not checked (" + error + ")",
              "neueste Versionen nicht geprüft (" + error + ")");
}

std::string ScanFailures::message(ManagerKind kind, const std::string& error) {
    return ManagerKinds::displayName(kind) + ": " + scanFailedReason(error);
}

void ScanFailures::record(const Context& context, EventPrinter& printer, ActionSummary& summary,
                          const std::optional<std::set<ManagerKind>>& scope) const {
    for (const auto& [kind, error] : errors_) {
        if ((scope && !scope->count(kind)) || notRunning_.count(kind)) continue;
        LogEvent event(LogEvent::Kind::warning, context.now(), kind, std::nullopt,
                       ManagerKinds::displayName(kind) + ": " + reason(kind));
        // The event takes one route only: to the printer's sink with JSON, otherwise into the
        // action's log.
        if (printer.json())
            printer.sink()(event);
        else
            ActionContext::shared().append(event);
        // The colon belongs to the prefix: "pip:" does not match an ID that starts with "pipx:".
        std::string prefix = ManagerKinds::rawValue(kind) + ":";
        bool listed = false;
        // `addFailureReason` must not add to or remove from `summary.failed`, since this loop is
        // still iterating over it.
        for (const auto& id : summary.failed) {
            if (id.compare(0, prefix.size(), prefix) != 0) continue;
            listed = true;
            // A failed package of this manager without a reason of its own failed with the scan.
            summary.addFailureReason(id, reason(kind));
        }
        // When no package carries the failure, the manager itself is entered as failed, so the
        // summary does not lose it.
        if (listed) continue;
        summary.failed.push_back(ManagerKinds::rawValue(kind));
        printer.failureReason(ManagerKinds::rawValue(kind), reason(kind));
    }
}

void ScanFailures::nameMissing(const Context& context, const std::vector<ManagerKind>& missing, bool nothingLeft) {
    if (missing.empty()) return;
    std::vector<std::string> names;
    for (ManagerKind kind : missing) names.push_back(ManagerKinds::displayName(kind));
    std::string joined = text::join(names, ", ");
    std::string message = names.size() == 1 ? tr(joined + " is not installed.", joined + " ist nicht installiert.")
                                            : tr(joined + " are not installed.", joined + " sind nicht installiert.");
    if (nothingLeft) throw CLIError(message);
    Console::warning(context, message);
}

// Without an explicit choice, missing managers are not mentioned.
void ScanFailures::nameMissing(const Context& context, const std::vector<ManagerStatus>& statuses,
                               const std::optional<std::set<ManagerKind>>& requested) {
    if (!requested) return;
    std::vector<ManagerKind> missing;
    for (const auto& status : statuses)
        if (requested->count(status.kind) && !status.available) missing.push_back(status.kind);
    // Two requested and two missing throws; two requested and one missing only warns.
    nameMissing(context, missing, !missing.empty() && missing.size() == requested->size());
}

} // namespace brindlewick
