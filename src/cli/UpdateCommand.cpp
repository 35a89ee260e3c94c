#include "cli/UpdateCommand.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/ManagerPlanOutput.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "core/history/VersionStore.hpp"
#include "core/platform/HostFacts.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

ActionPlanner updatePlanner(const Context& context) {
    return ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
}

// --- update --------------------------------------------------------------------------------------------

// For --all: the managers among `scope` (all when absent) that listed their packages but could not learn
// their newest versions (offline, as a rule). Each package of theirs that was not checked and is not pinned
// is skipped with the reason "not checked", and the summary's warnings name the manager with the scan's error
// (a warning event too: streamed with --json, else kept for the record of the run). A manager without a check
// of its own (every package of it is updated) is left out. True when there was such a manager: then nothing
// may be called up to date.
bool skipNotChecked(const Context& context, EventPrinter& printer, const ActionPlanner& planner,
                    const ScanReport& report, const std::optional<std::set<ManagerKind>>& scope,
                    ActionSummary& summary) {
    bool any = false;
    for (ManagerKind kind : ScanFailures::newestUnknown(report)) {
        if (scope && !scope->count(kind)) continue;
        const PackageManagerAdapter* adapter = planner.adapter(kind);
        if (!adapter || !adapter->supportsOutdatedCheck()) continue;
        auto status = std::find_if(report.managers.begin(), report.managers.end(),
                                   [kind](const ManagerStatus& each) { return each.kind == kind; });
        any = true;
        for (const auto& package : report.packages)
            if (package.manager() == kind && !package.outdatedChecked && !package.isOutdated && !package.pin.isPinned)
                summary.skipped.push_back(ActionSummary::Skipped{package.id(), texts::notChecked(), std::nullopt});
        std::string reason = ScanFailures::notCheckedReason(status->error.value_or(""));
        summary.warnings.push_back(ActionSummary::Skipped{ManagerKinds::rawValue(kind), reason, std::nullopt});
        LogEvent event(LogEvent::Kind::warning, context.now(), kind, std::nullopt,
                       ManagerKinds::displayName(kind) + ": " + reason);
        if (printer.json())
            printer.sink()(event);
        else
            ActionContext::shared().append(event);
    }
    return any;
}

struct UpdateOptions {
    std::vector<std::string> packages;
    bool all = false;
    std::vector<ManagerKind> managers;
    bool includePrivileged = false;
    bool dryRun = false;
    ActionOptions action;
    // Filled by the check: the IDs in canonical form.
    std::vector<std::string> ids;
};

// The state files an update relies on, checked before anything runs: the pins (for --all, which skips them)
// and the rollback points it adds to. With --json a stop still ends the stream with its "result" event.
void checkStateFiles(const Context& context, const UpdateOptions& options) {
    auto check = [&](const StateFile& kind, const std::filesystem::path& file, const LocalizedError& error,
                     const std::string& stopped, const std::string& goingOn) {
        if (options.action.json && !options.action.yes) {
            std::string message = kind.unreadable(file, error) + ". " + stopped;
            Console::warning(context, message);
            ActionSummary summary;
            summary.action = ActionSummary::Action::update;
            EventPrinter(context, true).finish(summary, message, 1);
        }
        kind.stopUnlessYes(context, file, error, options.action.yes, stopped, goingOn);
    };
    // `update --all` without its pins stops even with --yes, the flag of unattended runs: it would update the
    // very packages the user pinned. Packages named on the command line are the user's own choice.
    if (options.all) {
        PinStore pins(PinStore::defaultURL(context));
        if (auto error = pins.pinnedIDsChecked().error) {
            std::string message = StateFile::pins().unreadable(pins.fileURL(), *error) + ". " +
                                  tr("Nothing was updated: a package whose pin cannot be read is never updated by "
                                     "--all. Repair or remove the file, or name the packages to update.",
                                     "Nichts wurde aktualisiert: Ein Paket, dessen Pin nicht lesbar ist, "
                                     "aktualisiert --all nie. Die Datei reparieren oder entfernen, oder die "
                                     "zu aktualisierenden Pakete nennen.");
            Console::warning(context, message);
            if (options.action.json) {
                ActionSummary summary;
                summary.action = ActionSummary::Action::update;
                EventPrinter(context, true).finish(summary, message, 1);
            }
            throw ExitCodeError(1);
        }
    }
    VersionStore versions(ConfigFolder::resolve(context) / "previous-versions.json");
    if (auto error = versions.readError())
        check(StateFile::rollback(), versions.fileURL(), *error,
              tr("Nothing was updated; use --yes to update without rollback points.",
                 "Nichts wurde aktualisiert; mit --yes ohne Rücksetzpunkte aktualisieren."),
              tr("no rollback points are recorded", "es werden keine Rücksetzpunkte vermerkt"));
}

void runUpdate(Context& context, const UpdateOptions& options) {
    checkStateFiles(context, options);
    EventPrinter printer(context, options.action.json);
    std::optional<std::set<ManagerKind>> managers;
    if (options.all) {
        managers = managerSelection(options.managers);
    } else {
        managers.emplace();
        for (const auto& id : options.ids) managers->insert(PackageIDs::parse(id).manager);
    }
    // Named packages are updated without the outdated check, unless a manager installs the newest version by
    // number: then it is asked for first, or the update would reinstall what is there.
    ActionPlanner planner = updatePlanner(context);
    std::set<ManagerKind> newestNeeded;
    if (managers && !options.all)
        for (ManagerKind kind : *managers)
            if (const PackageManagerAdapter* adapter = planner.adapter(kind);
                adapter && adapter->updateNeedsNewestVersion())
                newestNeeded.insert(kind);
    ScanReport report =
        scanForAction(context, managers, options.all || !newestNeeded.empty(), !options.action.json, true);
    if (options.all && managers) ScanFailures::nameMissing(context, report.managers, *managers);
    // A manager whose scan failed is a failure: nothing can be said about its packages. So is, for named
    // packages whose manager needs the newest version, one whose newest versions are unknown (the other
    // managers of the same command are asked only for their lists). A named package of such a manager fails
    // with it; any other named package that is not installed stops the command before it acts. With --all a
    // manager that listed its packages without learning their newest versions is no failure: its packages are
    // skipped below as not checked.
    ScanFailures failures(report, newestNeeded);
    // A named ID is the scan's in any Unicode normalisation form.
    auto listed = [&report](const std::string& id) {
        return std::any_of(report.packages.begin(), report.packages.end(),
                           [&](const ManagedPackage& package) { return text::sameCanonical(package.id(), id); });
    };
    std::vector<std::string> missing;
    for (const auto& id : options.ids)
        if (!listed(id) && !failures.containsPackage(id) &&
            std::find(missing.begin(), missing.end(), id) == missing.end())
            missing.push_back(id);
    PackageIDs::requireInstalled(missing);

    ActionSummary summary;
    summary.action = ActionSummary::Action::update;
    // A listed package whose manager could not learn the newest version its update needs fails with that
    // reason and is not planned: without the version the update would only reinstall what is there.
    std::optional<std::vector<std::string>> ids;
    if (!options.all) {
        ids.emplace();
        for (const auto& id : options.ids) {
            if (listed(id) && failures.containsPackage(id)) {
                summary.failed.push_back(id);
                summary.addFailureReason(id, failures.reason(PackageIDs::parse(id).manager));
            } else
                ids->push_back(id);
        }
    }
    ActionPlanner::Plan plan = planner.planUpdate(report, ids, options.includePrivileged);

    for (const auto& skipped : plan.skipped) {
        // A package of a manager whose scan failed fails. One the scan listed has the planner's reason for
        // leaving it out; one it could not list gets its manager's failed scan as the reason (record below).
        if (failures.containsPackage(skipped.packageId)) {
            summary.failed.push_back(skipped.packageId);
            if (listed(skipped.packageId)) summary.addFailureReason(skipped.packageId, skipped.reason);
        } else
            summary.skipped.push_back(skipped);
    }
    failures.record(context, printer, summary, managers);
    bool notChecked = options.all && skipNotChecked(context, printer, planner, report, managers, summary);

    // The planner's skipped entries are in the summary now, split between failed and skipped.
    plan.skipped.clear();
    PlanRun run;
    run.summary = std::move(summary);
    // Named packages that were all skipped (pinned in their manager, say) are not "up to date": the summary
    // says which and why.
    run.nothingToDo = [&options, notChecked](const ActionSummary& result) -> std::optional<std::string> {
        if (result.failed.empty() && !notChecked && (options.all || result.skipped.empty()))
            return tr("Everything is up to date.", "Alles ist aktuell.");
        return std::nullopt;
    };
    run.dryRun = options.dryRun;
    run.dryRunEachPackageOnce = false;
    run.options = options.action;
    // The packages were named, or --all asked for everything outdated: update asks nothing.
    run.confirm = false;
    run.listedAfterwards = ListedAfterwards::updatedFrom(report);
    // A rollback file that could not be read at the start was accepted with --yes: nothing is added to it.
    if (!VersionStore(ConfigFolder::resolve(context) / "previous-versions.json").readError()) {
        std::map<std::string, std::optional<std::string>> newVersions;
        for (const auto& package : report.packages) newVersions[package.id()] = package.latestVersion;
        run.newVersions = std::move(newVersions);
        run.report = report;
    }
    runPlan(context, printer, plan, run);
}

// --- update-managers -----------------------------------------------------------------------------------

struct UpdateManagersOptions {
    std::vector<ManagerKind> managers;
    bool includePrivileged = false;
    bool dryRun = false;
    bool plan = false;
    ActionOptions action;
};

void runUpdateManagers(Context& context, const UpdateManagersOptions& options) {
    std::optional<std::set<ManagerKind>> scope = managerSelection(options.managers);

    const ActionScanners& scanners = ActionContext::scanners();
    if (!scanners.detectManagers) throw CLIError(texts::noScannerAvailable());
    std::set<ManagerKind> detect;
    if (scope) {
        detect = *scope;
    } else {
        for (ManagerKind kind : ManagerKinds::allCases()) detect.insert(kind);
    }
    // The `before` state of this action is the managers alone: the history compares their versions.
    ScanReport before;
    before.tool = ToolInfo::current();
    before.generatedAt = context.now();
    before.host = platform::currentHost();
    before.outdatedChecked = false;
    before.durationMs = 0;
    before.managers = scanners.detectManagers(context, detect);
    ActionContext::shared().setBeforeIfAbsent(before);

    ActionPlanner::Plan plan = UpdateCommands::planManagerUpdates(context, before, scope, options.includePrivileged);

    if (options.plan) {
        ManagerPlan shown;
        for (const auto& command : plan.commands)
            shown.items.push_back(ManagerPlan::Item{command.manager,
                                                    UpdateCommands::planCommandText(command.commandLine()),
                                                    command.privilege != PrivilegeRequirement::none});
        shown.skipped = plan.skipped;
        ManagerPlanOutput::print(context, shown, options.action.json);
        return;
    }

    PlanRun run;
    run.summary.action = ActionSummary::Action::tools;
    run.nothingToDo = [](const ActionSummary&) -> std::optional<std::string> {
        return tr("No package manager to update.", "Kein Paketmanager zu aktualisieren.");
    };
    run.dryRun = options.dryRun;
    run.dryRunEachPackageOnce = false;
    run.options = options.action;
    // The managers to update were chosen on the command line: nothing is asked.
    run.confirm = false;
    runPlan(context, plan, run);
}

} // namespace

std::string UpdateCommands::planCommandText(const std::string& commandLine) {
    static const std::string sudo = "sudo ";
    if (commandLine.compare(0, sudo.size(), sudo) == 0) return commandLine.substr(sudo.size());
    return commandLine;
}

ActionPlanner::Plan UpdateCommands::planManagerUpdates(const Context& context, const ScanReport& report,
                                                       const std::optional<std::set<ManagerKind>>& scope,
                                                       bool includePrivileged) {
    return updatePlanner(context).planToolUpdate(report, scope, includePrivileged);
}

void registerUpdateCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<UpdateOptions>();
    cli::App* command =
        commandLine.addCommand(root, "update",
                               tr("Update packages – or everything outdated with --all (pins are skipped).",
                                  "Pakete aktualisieren – oder alles Veraltete mit --all (Pins werden übersprungen)."),
                               [&commandLine, options] { runUpdate(commandLine.context(), *options); });
    command->footer(
        tr("Examples:\n  brindlewick update --all\n  brindlewick update --all -m brew -m npm\n  brindlewick update "
           "brew:wget npm:typescript\n\n--all skips pinned packages and packages that need administrator rights "
           "(unless --include-privileged). Packages named explicitly are updated even if pinned.",
           "Beispiele:\n  brindlewick update --all\n  brindlewick update --all -m brew -m npm\n  brindlewick update "
           "brew:wget npm:typescript\n\n--all überspringt gepinnte Pakete und Pakete, die Administratorrechte "
           "brauchen (außer mit --include-privileged). Explizit genannte Pakete werden auch gepinnt aktualisiert."));
    command->add_option("packages", options->packages, texts::packageIDsExample());
    command->add_flag(
        "--all", options->all,
        tr("Update every outdated, unpinned package.", "Alle veralteten, nicht gepinnten Pakete aktualisieren."));
    addManagerOption(
        *command, options->managers,
        tr("With --all: only this manager (repeatable).", "Mit --all: nur dieser Manager (mehrfach möglich)."));
    command->add_flag("--include-privileged", options->includePrivileged,
                      tr("With --all: include packages that need administrator rights.",
                         "Mit --all: auch Pakete, die Administratorrechte brauchen."));
    command->add_flag("--dry-run", options->dryRun,
                      tr("Only show what would be updated.", "Nur anzeigen, was aktualisiert würde."));
    options->action.declare(*command);
    commandLine.addCheck(*command, [options] {
        if (options->all == !options->packages.empty())
            throw ValidationError("Pass package IDs or --all.", "Paket-IDs oder --all angeben.");
        options->ids = PackageIDs::normalizeForManager(options->packages);
    });
}

void registerUpdateManagersCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<UpdateManagersOptions>();
    cli::App* command =
        commandLine.addCommand(root, "update-managers",
                               tr("Update the package managers themselves (Homebrew, npm, pip …), not their packages.",
                                  "Die Paketmanager selbst aktualisieren (Homebrew, npm, pip …), nicht ihre Pakete."),
                               [&commandLine, options] { runUpdateManagers(commandLine.context(), *options); });
    command->footer(
        tr("Runs per manager:\n"
           "  brew      brew update          (Homebrew itself and its formula/cask index)\n"
           "  port      port selfupdate      (needs administrator rights)\n"
           "  npm       npm install -g npm@latest\n"
           "  pip       pip3 install --upgrade pip\n"
           "  uv        uv self update\n"
           "  gem       gem update --system\n"
           "  cargo     rustup update\n"
           "  composer  composer self-update\n\n"
           "Managers that Homebrew or macOS installed are skipped – they are updated with brew or with macOS. mas "
           "and pipx have no self-update; apps, installer packages, standalone tools, SDKs and Docker are not "
           "package managers.\n\n"
           "Looking for updates (scan, update --all, the background check) already runs `brew update` first; "
           "--no-index-refresh on `scan` turns that off.",
           "Pro Manager:\n"
           "  brew      brew update          (Homebrew selbst und sein Formel-/Cask-Index)\n"
           "  port      port selfupdate      (braucht Administratorrechte)\n"
           "  npm       npm install -g npm@latest\n"
           "  pip       pip3 install --upgrade pip\n"
           "  uv        uv self update\n"
           "  gem       gem update --system\n"
           "  cargo     rustup update\n"
           "  composer  composer self-update\n\n"
           "Manager, die Homebrew oder macOS installiert hat, werden übersprungen – sie werden mit brew bzw. mit "
           "macOS aktualisiert. mas und pipx haben kein Selbst-Update; Apps, Installer-Pakete, lose Programme, "
           "SDKs und Docker sind keine Paketmanager.\n\n"
           "Die Suche nach Updates (scan, update --all, Hintergrundprüfung) führt vorher schon `brew update` aus; "
           "--no-index-refresh bei `scan` schaltet das ab."));
    addManagerOption(*command, options->managers);
    command->add_flag("--include-privileged", options->includePrivileged,
                      tr("Also update managers that need administrator rights.",
                         "Auch Manager aktualisieren, die Administratorrechte brauchen."));
    command->add_flag("--dry-run", options->dryRun,
                      tr("Only show what would be run.", "Nur anzeigen, was ausgeführt würde."));
    command->add_flag("--plan", options->plan,
                      tr("Print the plan as one object (with --json: ManagerPlan) and stop – for the app.",
                         "Den Plan als ein Objekt ausgeben (mit --json: ManagerPlan) und aufhören – für die App."));
    options->action.declare(*command);
}

} // namespace brindlewick
