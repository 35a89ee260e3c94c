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
std::optional<ScanReport> listAgain(const Context& context, const std::set<ManagerKind>& managers) {
    const ActionScanners& scanners = ActionContext::scanners();
    if (!scanners.scan) return std::nullopt;
    return scanners.scan(context, managers, false);
}
} // namespace

std::map<std::string, std::string> failWhereNot(const Context& context, EventPrinter& printer, ActionSummary& summary,
                                                const Verdict& verdict) {
    std::map<std::string, std::string> listedAs;
    if (summary.succeeded.empty() || context.stopRequested()) return listedAs;
    auto after = listAgain(context, ListingCheck::managersToList(summary));
    if (!after) return listedAs;
    auto findings = ListingCheck::apply(summary, *after, verdict);
    for (const auto& [asked, listed] : findings.listedAs) ActionContext::shared().noteListedAs(asked, listed);
    for (const auto& failed : findings.failed) nameFailure(context, printer, failed.packageId, failed.reason);
    return findings.listedAs;
}

void checkInExecution(const Context& context, EventPrinter& printer, PlanExecution& execution, const Verdict& verdict) {
    execution.listedAfterwards = verdict;
    execution.listAgain = [&context](const std::set<ManagerKind>& managers) { return listAgain(context, managers); };
    execution.listedAs = [](const std::string& asked, const std::string& listed) {
        ActionContext::shared().noteListedAs(asked, listed);
    };
    execution.failedAfterwards = [&context, &printer](const std::string& id, const std::string& reason) {
        nameFailure(context, printer, id, reason);
    };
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
