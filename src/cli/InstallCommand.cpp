/*
 * Installs the named packages and, with --version, moves an installed one to another version. The
 * check parses the IDs into targets; the run scans their managers and sorts the requests into
 * installs, switches, skips and packages whose manager could not be scanned. A dry run prints that
 * plan and ends; otherwise it is confirmed, installs run before switches, and all results are
 * merged into one summary. That summary is then tested against a fresh listing, and the steps
 * after it, rollback points and the shell entry for Homebrew's Ruby, use only what is still marked
 * as succeeded. The parser, check and run share one options object, and the check must come first
 * because it fills the targets.
 */
#include "cli/InstallCommand.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/StateFiles.hpp"
#include "cli/Prompt.hpp"
#include "cli/ScanFailures.hpp"
#include "core/Context.hpp"
#include "core/actions/ImportRunner.hpp"
#include "core/actions/InstallPlanner.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/history/VersionStore.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/setup/HomebrewRuby.hpp"
#include "core/versions/VersionService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Written by the parser and the check, read by the run.
struct InstallOptions {
    std::vector<std::string> packages;
    std::string version;
    // Taken from how often the option occurred, so an empty --version counts as given and is
    // rejected by the check instead of passing for "no version".
    bool versionGiven = false;
    bool dryRun = false;
    ActionOptions action;
    // Filled by the check.
    std::vector<PackageName> targets;

    std::optional<std::string> packageVersion() const {
        if (!versionGiven) return std::nullopt;
        return version;
    }
};

// Builds a new planner on each call. The check, the run, the import runner and the version look-up
// each get their own, so they share no planner object.
ActionPlanner defaultPlanner(const Context& context) {
    return ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
}

// The version switches of installed packages asked for with --version, planned by the version subsystem.
ActionPlanner::Plan planVersionSwitches(const ActionPlanner& planner,
                                        const std::vector<InstallPlanner::Switch>& switches, const ScanReport& report) {
    // Carries the package and its wanted version over into the planner's own type. Without
    // switches the list is empty and so is the work passed on.
    std::vector<ActionPlanner::SwitchTarget> targets;
    for (const auto& change : switches) targets.push_back(ActionPlanner::SwitchTarget{change.package, change.version});
    return planner.planSwitch(targets, report);
}

// Serves the dry run and the question before an install. JSON puts the installs and the switches
// into one ImportPlan line and leaves the skipped packages out; the text shows skipped packages
// first, then switch commands, then the table of installs.
void printPlan(const Context& context, bool json, const ImportPlan& plan,
               const std::vector<ActionSummary::Skipped>& skipped, const std::vector<PlannedCommand>& switches,
               const std::optional<std::string>& version) {
    if (json) {
        // Copied because the switches are appended to it; the caller's plan stays free of them.
        ImportPlan shown = plan;
        for (const auto& command : switches) {
            if (command.packageIDs.empty()) continue;
            // A switch is listed as an ordinary entry with the requested version, named after the
            // first ID of its command. An ID that cannot be parsed is left out instead of making
            // the whole plan fail.
            try {
                PackageName name = PackageIDs::parse(command.packageIDs.front());
                shown.toInstall.push_back(
                    Packfile::Entry{name.manager, name.identifier, name.identifier, version, std::nullopt});
            } catch (const std::exception&) {
            }
        }
        context.output() << BrindlewickJSON::encode(shown, false) << "\n" << std::flush;
        return;
    }
    // Goes out as a warning of its own and not as part of the text assembled below.
    if (!plan.missingManagers.empty()) {
        std::vector<std::string> names;
        for (ManagerKind kind : plan.missingManagers) names.push_back(ManagerKinds::displayName(kind));
        Console::warning(context, tr("Not installed: ", "Nicht installiert: ") + text::join(names, ", "));
    }
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    std::string out;
    for (const auto& entry : skipped)
        out += TextStyles::apply(TextStyle::dim,
                                 "– " + text::forTerminal(entry.packageId) + ": " + text::forTerminal(entry.reason),
                                 colors, depth) +
               "\n";
    // Shows each switch with the command line that would be run, so the user can judge what a yes
    // sets off.
    for (const auto& command : switches)
        out += text::forTerminal(command.title) + "\n  $ " +
               TextStyles::apply(TextStyle::dim, text::forTerminal(command.commandLine()), colors, depth) + "\n";
    if (!plan.toInstall.empty()) {
        TextTable table({{"Manager", false, false, 4},
                         {"Name", false, true, 4},
                         {"Version", false, false, 4, TextTable::Content::version}});
        // An entry without a version reads "newest". That includes a Homebrew formula chosen
        // through --version, since the version has become part of its name by then.
        for (const auto& entry : plan.toInstall)
            table.addRow({{ManagerKinds::rawValue(entry.manager), TextStyle::dim},
                          {PackfileService::installText(entry), TextStyle::plain},
                          {entry.version ? *entry.version : tr("newest", "neueste"), TextStyle::dim}});
        out += table.render(terminal.width(), colors, depth) + "\n";
    }
    context.output() << out << std::flush;
}

// Why a package the install claims to have installed (or switched from `switchedFrom`'s version) did not
// change as claimed, from its listing afterwards; nothing when it did.
std::optional<std::string> installVerdict(const std::string& id, const ManagedPackage* listed,
                                          const std::map<std::string, std::string>& switchedFrom) {
    // Missing from the listing outranks the version test, for installs and switches alike.
    if (!listed) return texts::notInstalledAfterTheInstall();
    auto from = switchedFrom.find(id);
    // Only switched packages are in the map. One switched from 5.3.3 and still listed at 5.3.3 did
    // not change and gets a reason; any other version passes, even if it is not the one asked for.
    // A fresh install passes as soon as it is listed.
    if (from != switchedFrom.end() && listed->installedVersion == from->second)
        return tr("still at " + from->second + " after the install", "nach der Installation noch bei " + from->second);
    return std::nullopt;
}

// The formula that `install brew:<formula> --version <v>` installs. Homebrew installs only the current version
// of a formula and keeps other major versions as formulae of their own (node@22 beside node), so the version
// names the formula itself when it is its current version or its own "@" suffix, else the versioned formula
// whose suffix it is ("22" → node@22, "3.12" → python@3.12). Throws ValidationError when none is: naming the
// versioned formulae there are, or "Homebrew cannot install a specific version." where there are none. The
// formulae come from `brew info --json=v2 --formula <formula>`, as `versions` lists them.
std::string homebrewFormulaForVersion(const Context& context, const std::string& formula, const std::string& version,
                                      const ScanReport& report) {
    // Kept in a local variable because the service below receives a pointer to it, or null when
    // the formula is not installed.
    auto installed = PackfileService::installedPackage(report, ManagerKind::brew, formula);
    VersionService service(defaultPlanner(context), ExecutableLocator::fromContext(context),
                           VersionStore(ConfigFolder::resolve(context) / "previous-versions.json", context.now),
                           &context);
    VersionList list = service.versions(ManagerKind::brew, formula, installed ? &*installed : nullptr, report);
    auto suffix = [](const std::string& name) -> std::optional<std::string> {
        auto components = text::split(name, "/", true);
        std::string shortName = components.empty() ? name : components.back();
        auto at = shortName.rfind('@');
        if (at == std::string::npos || at + 1 == shortName.size()) return std::nullopt;
        return shortName.substr(at + 1);
    };
    // The formula as given wins before any alternative is tried: node@22 with version 22 stays
    // node@22, and a formula whose current version is the one asked for is installed under its
    // plain name.
    if (list.latestVersion == version || suffix(formula) == version) return formula;
    // Gathers the alternatives that did not match, for the error message. The first match ends the
    // search and is returned without its manager prefix, since the caller uses it as an
    // identifier.
    std::vector<std::string> versioned;
    for (const auto& alternative : list.alternatives) {
        auto split = PackfileService::splitID(alternative);
        if (!split || split->first != ManagerKind::brew) continue;
        if (suffix(split->second) == version) return split->second;
        versioned.push_back(text::forTerminal(alternative));
    }
    if (versioned.empty())
        throw ValidationError("Homebrew cannot install a specific version.",
                              "Homebrew kann keine bestimmte Version installieren.");
    // Formula and version come from the command line, so they are filtered before they go into the
    // message, as the alternatives were above.
    std::string shownFormula = text::forTerminal(formula);
    std::string shownVersion = text::forTerminal(version);
    std::string names = text::join(versioned, ", ");
    throw ValidationError("Homebrew has no formula for version " + shownVersion + " of " + shownFormula +
                              ". Versioned formulae: " + names + ".",
                          "Homebrew hat keine Formel für Version " + shownVersion + " von " + shownFormula +
                              ". Versionierte Formeln: " + names + ".");
}

// The order matters: the plan is reduced to what can be done before it is shown, nothing is
// changed before the confirmation, and the listing is checked before rollback points are stored or
// a shell file is edited.
void runInstall(Context& context, const InstallOptions& options) {
    // A set, so several packages of one manager count once in the scan and in the test for absent
    // managers. The requests keep the order given.
    std::set<ManagerKind> managers;
    std::vector<InstallPlanner::Request> requests;
    for (const auto& target : options.targets) {
        managers.insert(target.manager);
        requests.push_back(InstallPlanner::Request{target.manager, target.identifier});
    }
    ScanReport report = scanForAction(context, managers, false, !options.action.json);
    // Nothing can be done when none of the managers asked for is installed; a plan that keeps some of them
    // names the missing ones itself.
    std::vector<ManagerKind> absent;
    // Collects the requested managers that are not available. With brew and npm asked for and npm
    // absent, one is not equal to two and the run goes on; with npm alone it ends up in
    // nameMissing.
    for (const auto& status : report.managers)
        if (managers.count(status.kind) && !status.available) absent.push_back(status.kind);
    if (absent.size() == managers.size()) ScanFailures::nameMissing(context, absent, true);
    std::optional<std::string> version = options.packageVersion();
    // A Homebrew version is a formula of its own, installed at its current version.
    if (version && requests.size() == 1 && requests.front().manager == ManagerKind::brew) {
        // For node and version 22 the request becomes node@22. Clearing the version makes it a
        // plain install from here on; otherwise the planner would ask for an exact version, which
        // Homebrew formulae do not take.
        requests.front().identifier = homebrewFormulaForVersion(context, requests.front().identifier, *version, report);
        version.reset();
    }
    // Splits the requests into packages to install, version switches and skipped ones. The steps
    // below shrink the first group and add to the last.
    InstallPlanner::Result planned = InstallPlanner::plan(requests, version, report);
    ActionPlanner planner = defaultPlanner(context);

    // A package of a manager whose scan failed may well be installed: it is not installed again, and the
    // action fails for it.
    ScanFailures failures(report, false);
    // Holds the IDs taken out of the plan. They show up as skipped in a dry run and as failed in a
    // real one.
    std::vector<std::string> unscanned;
    std::erase_if(planned.importPlan.toInstall, [&](const Packfile::Entry& entry) {
        if (!failures.contains(entry.manager)) return false;
        unscanned.push_back(entry.id());
        return true;
    });

    // An exact version of a package that is not installed yet needs a manager that can install one (this
    // catches MacPorts, which only passes validation for switches).
    std::vector<Packfile::Entry> installable;
    // Entries that stay are moved into a new list, which then replaces the old one. Entries
    // without a version pass unchecked, and a manager without an adapter counts as unable to
    // install an exact version.
    for (auto& entry : planned.importPlan.toInstall) {
        const PackageManagerAdapter* adapter = planner.adapter(entry.manager);
        if (entry.version && (!adapter || !adapter->supportsExactVersion())) {
            std::string display = ManagerKinds::displayName(entry.manager);
            planned.skipped.push_back(ActionSummary::Skipped{entry.id(),
                                                             tr(display + " cannot install a specific version",
                                                                display + " kann keine bestimmte Version installieren"),
                                                             std::nullopt});
            continue;
        }
        installable.push_back(std::move(entry));
    }
    planned.importPlan.toInstall = std::move(installable);

    ActionPlanner::Plan switchPlan = planVersionSwitches(planner, planned.switches, report);
    // Merged so that the printed plan and the final summary draw on one list of skipped packages.
    planned.skipped.insert(planned.skipped.end(), switchPlan.skipped.begin(), switchPlan.skipped.end());

    if (options.dryRun) {
        // Each ID is here because the failures contain its manager, so looking up the error by its
        // kind finds an entry.
        for (const auto& id : unscanned) {
            ManagerKind kind = PackageIDs::parse(id).manager;
            planned.skipped.push_back(
                ActionSummary::Skipped{id, ScanFailures::message(kind, failures.errors().at(kind)), std::nullopt});
        }
        printPlan(context, options.action.json, planned.importPlan, planned.skipped, switchPlan.commands, version);
        // Thrown after the plan is printed: the user sees all of it, and the exit code still tells
        // a script that part of it could not be determined.
        if (!unscanned.empty()) throw ExitCodeError(1);
        return;
    }

    EventPrinter printer(context, options.action.json);
    auto sink = printer.sink();
    // Kept apart from the runner's summary, which does not exist yet. It is merged into the result
    // both when nothing is left to do and at the end of a full run.
    ActionSummary unscannedSummary;
    unscannedSummary.failed = unscanned;
    failures.record(context, printer, unscannedSummary, managers);
    // Ends without a question when no install and no switch is left. The "nothing to install"
    // message is held back if a package failed, since it would then hide the failure.
    if (planned.importPlan.toInstall.empty() && switchPlan.commands.empty()) {
        ActionSummary nothing;
        nothing.action = ActionSummary::Action::install;
        nothing.skipped = planned.skipped;
        nothing.failed = unscannedSummary.failed;
        nothing.failures = unscannedSummary.failures;
        std::optional<std::string> message;
        if (nothing.failed.empty()) message = texts::nothingToInstall();
        printer.finish(nothing, message);
        return;
    }

    // Asking needs text output, a terminal on stdin and a terminal for the prompt. If one is
    // lacking, confirmationRequired takes over before the plan is printed, and the lines below
    // count on it not returning.
    if (!options.action.yes) {
        if (options.action.json || !context.terminal.stdinIsTerminal || !Prompt::terminalAvailable())
            confirmationRequired(context, options.action.json, ActionSummary::Action::install);
        printPlan(context, false, planned.importPlan, planned.skipped, switchPlan.commands, version);
        context.output() << "\n" << std::flush;
        // Adds up entries and switch commands: two new packages and no switch ask "Install 2
        // package(s)?". Skipped and unscanned packages are not counted.
        std::size_t count = planned.importPlan.toInstall.size() + switchPlan.commands.size();
        std::string n = std::to_string(count);
        // A no ends the command here, before any package is touched and without a summary.
        if (!askToGoOn(context, tr("Install " + n + " package(s)?", n + " Paket(e) installieren?"))) return;
    }

    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    ActionExecutor executor = actionExecutor(context);
    // Receives the executor by way of the same object that later runs the switches, and the
    // context's clock for its pin store.
    ImportRunner runner(defaultPlanner(context), executor, PinStore(PinStore::defaultURL(context), context.now),
                        locator, context.now);
    ActionSummary importSummary =
        runner.run(planned.importPlan, report, version.has_value(), ActionSummary::Action::install, sink);

    // Stays empty when no switch was planned, which lets combine tell that apart from switches
    // that ran or were held back.
    std::optional<ActionSummary> switchSummary;
    // Set by recordRollbackPoints if that step is reached, and handed to the printer at the end.
    std::optional<std::int32_t> unrecorded;
    if (!switchPlan.commands.empty()) {
        switchSummary.emplace();
        switchSummary->action = ActionSummary::Action::install;
        // A cancelled import must not be followed by further changes. The switches are still
        // listed, as skipped, so that each planned package turns up in the result.
        if (!importSummary.cancelled) {
            runPlanStep(context, executor, switchPlan.commands, sink, *switchSummary);
        } else {
            // Planned but never started: the import was cancelled.
            for (const auto& command : switchPlan.commands)
                for (const auto& id : command.packageIDs)
                    switchSummary->skipped.push_back(
                        ActionSummary::Skipped{id, texts::notRunCancelled(), std::nullopt});
        }
    }
    ActionSummary summary = InstallPlanner::combine(planned.skipped, importSummary, switchSummary);
    // Puts the unscanned packages ahead of the failures from the run, and adds their reasons
    // through the summary's own method.
    summary.failed.insert(summary.failed.begin(), unscannedSummary.failed.begin(), unscannedSummary.failed.end());
    for (const auto& failure : unscannedSummary.failures) summary.addFailureReason(failure.packageId, failure.reason);
    // An install its manager does not list afterwards, or a switch that left the version as it was, did
    // not happen, whatever the command's exit status said.
    std::map<std::string, std::string> switchedFrom;
    // The versions come from the scan before the install, so they are what a switch had to move
    // away from.
    for (const auto& change : planned.switches) switchedFrom[change.package.id()] = change.package.installedVersion;
    // Works on the combined summary and has to run before the two steps below, because both read
    // its list of successes.
    ListedAfterwards::failWhereNot(context, printer, summary, [&](const std::string& id, const ManagedPackage* listed) {
        return installVerdict(id, listed, switchedFrom);
    });
    // The switches the listing bears out keep the version they replaced as their rollback point (also when a
    // later switch was cancelled); one that left the version as it was replaced nothing.
    if (switchSummary && !importSummary.cancelled) {
        // A copy reduced to the switches that also count as succeeded after the listing check. If
        // 5.3.3 is still listed after a switch to 5.4.5, the package drops out here and gets no
        // rollback point.
        ActionSummary switched = *switchSummary;
        std::erase_if(switched.succeeded, [&summary](const std::string& id) {
            return std::find(summary.succeeded.begin(), summary.succeeded.end(), id) == summary.succeeded.end();
        });
        // Maps each switched package to the version that was asked for, to be stored next to the
        // one it replaced.
        std::map<std::string, std::optional<std::string>> newVersions;
        for (const auto& change : planned.switches) newVersions[change.package.id()] = change.version;
        // Remembers how many warnings the switch step had already produced. With two before and
        // three after the call, just the third is appended to the summary, so the run's own
        // warnings are not added a second time here.
        auto known = switched.warnings.size();
        // Gets the report from before the install, which still holds the replaced versions.
        unrecorded = recordRollbackPoints(context, switched, report, newVersions);
        // A rollback file that could not be written is the action's warning.
        summary.warnings.insert(summary.warnings.end(), switched.warnings.begin() + known, switched.warnings.end());
    }

    // Tested on the summary after the listing check, so an install that did not take effect leaves
    // the shell file alone.
    if (std::find(summary.succeeded.begin(), summary.succeeded.end(), HomebrewRuby::packageId) !=
        summary.succeeded.end()) {
        std::string home = context.homeDirectory.string();
        ShellFileEditor editor(ConfigFolder::resolve(context), home, context.now);
        // Failing to edit the shell file does not undo the install. The exception becomes a
        // warning, and the summary below is still printed; without the catch the user would lose
        // the result of a finished install.
        try {
            if (auto message = HomebrewRuby::addToShell(editor, home))
                sink(LogEvent(LogEvent::Kind::progress, context.now(), ManagerKind::brew, std::nullopt, *message));
        } catch (const std::exception& error) {
            sink(LogEvent(LogEvent::Kind::warning, context.now(), ManagerKind::brew, std::nullopt, error.what()));
        }
    }
    // Comes last because the sink may still receive events from the shell step.
    printer.finish(summary, std::nullopt, unrecorded);
}

} // namespace

// The options object is shared by the run and the check and stays alive through them, since the
// parser writes into its fields. The command line is captured by reference and must outlive both.
void registerInstallCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<InstallOptions>();
    cli::App* command =
        commandLine.addCommand(root, "install", tr("Install packages.", "Pakete installieren."),
                               [&commandLine, options] { runInstall(commandLine.context(), *options); });
    command->footer(tr(
        "Package IDs as shown by `brindlewick search`. Packages that are already installed are skipped. --version "
        "installs a specific version (npm, pip, pipx, uv, gem, cargo, composer) – on an installed package it "
        "switches to that version (downgrade too; MacPorts: activate an installed version). `brindlewick versions "
        "<id>` lists what is available.\n\nExamples:\n  brindlewick install brew:ripgrep cask:firefox\n  "
        "brindlewick install npm:typescript --version 5.4.5 --yes\n  brindlewick install pipx:black --dry-run --json",
        "Paket-IDs wie von `brindlewick search` angezeigt. Bereits installierte Pakete werden übersprungen. "
        "--version installiert eine bestimmte Version (npm, pip, pipx, uv, gem, cargo, composer) – bei einem "
        "installierten Paket wechselt es zu dieser Version (auch zurück; MacPorts: eine installierte Version "
        "aktivieren). `brindlewick versions <id>` zeigt, was es gibt.\n\nBeispiele:\n  brindlewick install "
        "brew:ripgrep cask:firefox\n  brindlewick install npm:typescript --version 5.4.5 --yes\n  brindlewick "
        "install pipx:black --dry-run --json"));
    // Not marked as required, so an empty list reaches the check, which answers with a message of
    // its own.
    command->add_option(
        "packages", options->packages,
        tr("Package IDs, e.g. brew:wget npm:typescript.", "Paket-IDs, z. B. brew:wget npm:typescript."));
    // The returned option is kept because the check needs its count; the string alone cannot tell
    // an absent --version from an empty one.
    cli::Option* version = command->add_option("--version", options->version,
                                               tr("Install exactly this version (only with one package).",
                                                  "Genau diese Version installieren (nur bei einem Paket)."));
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowWhatWouldBeInstalled());
    options->action.declare(*command);
    commandLine.addCheck(*command, [&commandLine, options, version] {
        options->versionGiven = version->count() > 0;
        if (options->packages.empty()) throw ValidationError(texts::passAtLeastOnePackageID());
        ActionPlanner planner = defaultPlanner(commandLine.context());
        // Emptied first, so running the check again does not add the same targets twice.
        options->targets.clear();
        for (const auto& given : options->packages) {
            // Normalizes one ID at a time and takes the single result. An ID that does not parse
            // throws here, before anything is scanned.
            PackageName name = PackageIDs::parse(PackageIDs::normalizeForManager({given}).front());
            std::string display = ManagerKinds::displayName(name.manager);
            // An ID can be well formed and still belong to a kind that lists software without
            // being able to install it.
            if (!ManagerKinds::isPackageManager(name.manager))
                throw ValidationError(display + " cannot install packages – only package managers can.",
                                      display + " kann keine Pakete installieren – das können nur Paketmanager.");
            // MacPorts switches between installed versions; Homebrew installs the versioned formula that holds
            // the version, which only the run can look up.
            if (options->versionGiven && name.manager != ManagerKind::port && name.manager != ManagerKind::brew) {
                // Refuses early, without a scan. A manager without an adapter is treated like one
                // that lacks exact versions.
                const PackageManagerAdapter* adapter = planner.adapter(name.manager);
                if (!adapter || !adapter->supportsExactVersion())
                    throw ValidationError(display + " cannot install a specific version.",
                                          display + " kann keine bestimmte Version installieren.");
            }
            options->targets.push_back(name);
        }
        if (options->versionGiven) {
            // One version cannot apply to several packages. The run relies on this too: the
            // Homebrew look-up rewrites a single request.
            if (options->targets.size() != 1)
                throw ValidationError("--version works with exactly one package.",
                                      "--version geht nur mit genau einem Paket.");
            // The version reaches the manager's argument list.
            if (!Operand::tryVersion(options->version)) {
                // Invisible characters are escaped so that the message shows what made the version
                // invalid, for example a stray control character that would otherwise not be seen.
                std::string shown = text::withInvisiblesEscaped(options->version);
                throw ValidationError("Invalid version “" + shown + "”.", "Ungültige Version „" + shown + "“.");
            }
        }
    });
}

} // namespace brindlewick
