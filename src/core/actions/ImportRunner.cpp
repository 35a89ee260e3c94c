/*
 * Installs the entries of an import plan one manager at a time and then stores the plan's pins,
 * collecting every outcome in one summary. For each manager, run locates the program, has the
 * planner build the commands and passes them to runCommands, which works on that summary. Once all
 * managers are through, the optional check may correct the summary and tell under which IDs
 * packages are really listed. Pins come last because they depend on those IDs.
 */
#include "core/actions/ImportRunner.hpp"

#include <map>

#include "core/actions/PackfileService.hpp"
#include "core/actions/PlanExecution.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

ImportRunner::ImportRunner(ActionPlanner planner, ActionExecutor executor, PinStore pinStore, ExecutableLocator locator,
                           std::function<Date()> now)
    : planner_(std::move(planner)), executor_(std::move(executor)), pinStore_(std::move(pinStore)),
      locator_(std::move(locator)), now_(std::move(now)) {}

ActionSummary ImportRunner::run(const ImportPlan& plan, const ScanReport& report, bool exactVersions,
                                ActionSummary::Action action, const Log& log, const Check& check,
                                StopToken stop) const {
    ActionSummary summary;
    summary.action = action;
    auto skipAll = [&summary](const std::vector<Packfile::Entry>& entries, const std::string& reason) {
        for (const auto& entry : entries)
            summary.skipped.push_back(ActionSummary::Skipped{entry.id(), reason, std::nullopt});
    };

    for (ManagerKind kind : ManagerKinds::allCases()) {
        std::vector<Packfile::Entry> entries;
        for (const auto& entry : plan.toInstall)
            if (entry.manager == kind) entries.push_back(entry);
        if (entries.empty()) continue;
        std::string display = ManagerKinds::displayName(kind);

        const PackageManagerAdapter* adapter = planner_.adapter(kind);
        if (!adapter) {
            skipAll(entries, tr(display + " is not supported", display + " wird nicht unterstützt"));
            continue;
        }
        // Located inside the loop and not read from the report, because an earlier manager's
        // commands may just have installed this program.
        auto executable = adapter->locate(locator_);
        if (!executable) {
            std::string reason = tr(display + " is not installed", display + " ist nicht installiert");
            log(LogEvent(LogEvent::Kind::warning, now_(), kind, std::nullopt, reason));
            skipAll(entries, reason);
            continue;
        }
        std::vector<ManagedPackage> existing;
        for (const auto& package : report.packages)
            if (package.manager() == kind) existing.push_back(package);
        ActionPlanner::Plan planned = planner_.planInstall(entries, kind, *executable, existing, exactVersions);
        summary.skipped.insert(summary.skipped.end(), planned.skipped.begin(), planned.skipped.end());
        if (planned.commands.empty()) continue;
        runCommands(executor_, planned.commands, log, summary, stop);
        // Leaves before the check and the pins; skips and results gathered so far stay in the
        // summary.
        if (summary.cancelled) return summary;
    }
    std::map<std::string, std::string> listedAs;
    if (check) listedAs = check(summary);

    // run is const, so the pins are stored through a local copy of the store object.
    PinStore pins = pinStore_;
    std::size_t applied = 0;
    for (const auto& id : plan.pins) {
        auto split = PackfileService::splitID(id);
        // Such an ID is passed over without an event and is missing from the count at the end.
        if (!split || !Operand::isAcceptableIdentifier(split->second)) continue;
        std::string pinID = id;
        // What the check found after the installs takes precedence over the report, which dates
        // from before them. With neither, the requested ID stays.
        if (auto listed = listedAs.find(id); listed != listedAs.end())
            pinID = listed->second;
        else if (auto installed = PackfileService::installedPackage(report, split->first, split->second))
            pinID = installed->id();
        // split and pinID must change together: split is what gets stored, pinID is what the event
        // announces. A listed ID that cannot be split or is not acceptable falls back to the
        // requested one.
        if (pinID != id) {
            auto listedSplit = PackfileService::splitID(pinID);
            if (listedSplit && Operand::isAcceptableIdentifier(listedSplit->second))
                split = listedSplit;
            else
                pinID = id;
        }
        bool added = false;
        try {
            added = pins.pin(split->first, split->second);
        } catch (const std::exception& error) {
            // The package may well be installed, but the user asked for it to stay pinned: the action did
            // not do all it was asked to, and says so.
            std::string message = text::forTerminal(error.what());
            std::string reason = tr("could not be pinned: " + message, "konnte nicht gepinnt werden: " + message);
            log(LogEvent(LogEvent::Kind::warning, now_(), std::nullopt, id, id + ": " + reason));
            // Recorded under the requested ID, not the listed one, so the failure matches what the
            // plan asked for.
            summary.failed.push_back(id);
            summary.addFailureReason(id, reason);
            summary.warnings.push_back(ActionSummary::Skipped{id, reason, std::nullopt});
            continue;
        }
        // Counts pins that were already stored too, while the event needs a new one: with three
        // pins, one of them already held, two events are followed by "3 pins applied".
        ++applied;
        if (added)
            log(LogEvent(LogEvent::Kind::progress, now_(), std::nullopt, pinID,
                         tr("Pinned " + pinID, pinID + " gepinnt")));
    }
    if (!plan.pins.empty()) {
        std::string n = std::to_string(applied);
        log(LogEvent(LogEvent::Kind::progress, now_(), std::nullopt, std::nullopt,
                     applied == 1 ? tr("1 pin applied", "1 Pin angewendet")
                                  : tr(n + " pins applied", n + " Pins angewendet")));
    }
    return summary;
}

} // namespace brindlewick
