/*
 * Carries out one unattended update run: read the marked IDs, take the action lock, make sure the
 * pins can be read, scan the managers concerned, then plan and run the updates. A list or pins
 * file that cannot be read sets a flag in the Outcome instead of throwing, and failed packages end
 * up there as a count. The notification text is built from that Outcome alone.
 */
#include "cli/AutoUpdater.hpp"

#include <map>
#include <optional>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/background/AutoUpdateStore.hpp"
#include "core/background/Notifier.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "core/history/VersionStore.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::AutoUpdater {

namespace {

// The marked IDs; nothing when the store exists but cannot be read, which is said.
std::optional<std::set<std::string>> markedIDs(const Context& context) {
    // An empty set means that nothing is marked, while no value means that the list is unknown.
    // The caller must keep the two apart, because the second is a failure.
    AutoUpdateStore store(AutoUpdateStore::defaultURL(context));
    std::string reason;
    try {
        std::set<std::string> ids;
        for (const auto& entry : store.entries()) ids.insert(entry.id);
        return ids;
    } catch (const LocalizedError& error) {
        reason = error.message();
    } catch (const std::exception& error) {
        reason = error.what();
    }
    std::string file = store.fileURL().string();
    Console::warning(context,
                     tr("The automatic-update list " + brindlewick::quoted(file) +
                            " could not be read; nothing is updated automatically (" + reason + ")",
                        "Die Liste der automatischen Updates " + brindlewick::quoted(file) +
                            " konnte nicht gelesen werden; nichts wird automatisch aktualisiert (" + reason + ")"));
    return std::nullopt;
}

} // namespace

Outcome run(Context& context, bool interactive) {
    std::optional<std::set<std::string>> marked = markedIDs(context);
    if (!marked) {
        Outcome outcome;
        outcome.listUnreadable = true;
        return outcome;
    }
    const std::set<std::string>& ids = *marked;
    // With nothing marked, the run ends before it takes the lock or scans, and it says so only to
    // a person at the terminal.
    if (ids.empty()) {
        if (interactive)
            context.output() << tr("No packages are updated automatically.", "Keine automatisch aktualisierten Pakete.")
                             << "\n"
                             << std::flush;
        return {};
    }
    holdActionLock(context, false, ActionSummary::Action::update);
    // Without readable pins nothing is updated: the run cannot tell which marked packages are pinned.
    PinStore pins(PinStore::defaultURL(context));
    if (auto error = pins.pinnedIDsChecked().error) {
        Console::warning(context,
                         StateFile::pins().unreadable(pins.fileURL(), *error) + ". " +
                             tr("Nothing was updated automatically.", "Nichts wurde automatisch aktualisiert."));
        Outcome outcome;
        outcome.pinsUnreadable = true;
        return outcome;
    }
    std::set<ManagerKind> managers;
    for (const auto& id : ids) {
        // The part before the first colon names the manager: "npm:typescript" gives "npm". Without
        // a colon the whole ID is tried, and a word that is no manager adds nothing to the scan.
        auto colon = id.find(':');
        if (auto kind = ManagerKinds::fromRawValue(id.substr(0, colon))) managers.insert(*kind);
    }
    ScanReport report = scanForAction(context, managers, true, interactive);
    ActionPlanner planner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
    ActionPlanner::Plan plan = planAutoUpdate(planner, report, ids);

    // A marked manager whose scan failed is a failure of the run, never "up to date": what it has installed
    // is unknown.
    ScanFailures failures(report, true);
    // Skipped packages and failed scans also keep the run going, so that they are reported even
    // when there is no command to run.
    if (plan.commands.empty() && plan.skipped.empty() && failures.empty()) {
        if (interactive)
            context.output() << tr("Everything marked is up to date.", "Alles Markierte ist aktuell.") << "\n"
                             << std::flush;
        return {};
    }

    EventPrinter printer(context, false);
    ActionSummary summary;
    summary.action = ActionSummary::Action::update;
    // The failures must be recorded before the summary is moved into the run, or they would be
    // missing from the final count.
    failures.record(context, printer, summary, managers);
    PlanRun run;
    run.summary = std::move(summary);
    // No text is supplied, as the case where everything is up to date was handled above.
    run.nothingToDo = [](const ActionSummary&) { return std::optional<std::string>(); };
    // Nobody is asked: the user marked these packages for updates without asking.
    run.confirm = false;
    run.listedAfterwards = ListedAfterwards::updatedFrom(report);
    // emplace does not overwrite, so an ID that occurs twice in the scan keeps the version of its
    // first entry.
    std::map<std::string, std::optional<std::string>> newVersions;
    for (const auto& package : report.packages) newVersions.emplace(package.id(), package.latestVersion);
    run.newVersions = std::move(newVersions);
    run.report = report;
    std::optional<std::int32_t> unrecorded;
    // runPlan works on its own summary and may leave by an exception, so the result is copied out
    // here. The local one was moved from above and has no usable content until then.
    run.beforeFinish = [&summary, &unrecorded](const ActionSummary& finished, std::optional<std::int32_t> code) {
        summary = finished;
        unrecorded = code;
    };
    try {
        runPlan(context, printer, plan, run);
    } catch (const ExitCodeError&) {
        // Only the failed count decides what the callers do next; a stop by a signal still ends the command.
        endIfStopped(context);
    }
    // A rollback point that was not written fails the run as a failed package would.
    return Outcome{summary.succeeded, static_cast<int>(summary.failed.size()) + (unrecorded ? 1 : 0)};
}

// Puts each fact on its own line and returns an empty text when there is nothing to tell, which
// notify relies on.
std::string notificationBody(const Outcome& outcome) {
    std::vector<std::string> lines;
    if (!outcome.updated.empty()) {
        std::vector<std::string> first;
        // At most three names are listed. Three updates are shown in full; five give the first
        // three and an ellipsis.
        for (std::size_t i = 0; i < outcome.updated.size() && i < 3; ++i)
            first.push_back(text::forTerminal(outcome.updated[i]));
        std::string list = text::join(first, ", ");
        if (outcome.updated.size() >= 4) list += " \xE2\x80\xA6";
        lines.push_back(tr("Updated automatically: " + list, "Automatisch aktualisiert: " + list));
    }
    if (outcome.pinsUnreadable)
        lines.push_back(tr("Nothing was updated automatically: the pins file could not be read",
                           "Nichts wurde automatisch aktualisiert: die Pin-Datei konnte nicht gelesen werden"));
    if (outcome.listUnreadable)
        lines.push_back(tr("Nothing was updated automatically: the automatic-update list could not be read",
                           "Nichts wurde automatisch aktualisiert: die Liste der automatischen Updates konnte "
                           "nicht gelesen werden"));
    // The count can be one higher than the number of failed packages, because an unwritten
    // rollback point is added to it.
    if (outcome.failedCount > 0) {
        std::string count = std::to_string(outcome.failedCount);
        lines.push_back(tr(count + " automatic updates failed", count + " automatische Updates fehlgeschlagen"));
    }
    return text::join(lines, "\n");
}

void notify(const Context& context, const Outcome& outcome) {
    std::string body = notificationBody(outcome);
    // A run that updated nothing and met no failure stays silent.
    if (body.empty()) return;
    Notifier::post(context, "Brindlewick", body);
}

} // namespace brindlewick::AutoUpdater
