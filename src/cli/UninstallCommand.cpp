/*
 * Removes packages after asking what depends on them, and offers that answer alone as a second
 * command. Both scan the managers named in the IDs, split the IDs into installed and missing ones
 * and check the installed ones for dependents. The removal stops with exit code 3 if something
 * blocks it and neither --force nor a confirmed question lifts that; otherwise it plans the
 * commands and hands them to runPlan(). An ID whose manager could not be scanned counts as
 * unknown, not as absent.
 */
#include "cli/UninstallCommand.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/Prompt.hpp"
#include "cli/ScanFailures.hpp"
#include "core/Context.hpp"
#include "core/actions/DependencyChecker.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/services/ServicesInUse.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// The requested IDs divided by what the scan found: each one is either in `installed`, as a copy
// of its scanned package, or in `missing`, as it was passed in. Both keep the order of the
// request.
struct Targets {
    ScanReport report;
    std::vector<ManagedPackage> installed;
    std::vector<std::string> missing;
};

Targets findTargets(const Context& context, const std::vector<std::string>& ids, bool json) {
    std::set<ManagerKind> managers;
    // Only the managers named by the IDs are scanned: brew:wget, brew:jq and npm:typescript put
    // two entries in the set.
    for (const auto& id : ids) managers.insert(PackageIDs::parse(id).manager);
    Targets targets;
    targets.report = scanForAction(context, managers, false, !json);
    for (const auto& id : ids) {
        const ManagedPackage* found = nullptr;
        for (const auto& package : targets.report.packages)
            if (text::sameCanonical(package.id(), id)) {
                found = &package;
                break;
            }
        if (found)
            targets.installed.push_back(*found);
        else
            targets.missing.push_back(id);
    }
    return targets;
}

DependencyChecker defaultChecker(const Context& context) {
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    return DependencyChecker(ActionPlanner(SystemScanner::defaultAdapters(context), locator), locator, context);
}

struct UninstallOptions {
    std::vector<std::string> packages;
    bool force = false;
    ActionOptions action;
    // Filled by addIDCheck() from `packages`, the raw arguments. The command body reads this
    // field, so it relies on the check having run.
    std::vector<std::string> ids;
};

void runUninstall(Context& context, const UninstallOptions& options) {
    holdActionLock(context, options.action.json, ActionSummary::Action::uninstall);
    EventPrinter printer(context, options.action.json);
    auto sink = printer.sink();
    Targets targets = findTargets(context, options.ids, options.action.json);
    ActionSummary summary;
    summary.action = ActionSummary::Action::uninstall;
    // Not found because its manager's scan failed: unknown, not "not installed".
    ScanFailures failures(targets.report, false);
    // If the npm scan failed, npm:typescript goes to the summary's failed packages; brew:wget,
    // absent from a brew scan that worked, is collected here. The collected IDs are handed over
    // together, before anything is checked or planned.
    std::vector<std::string> notInstalled;
    for (const auto& id : targets.missing) {
        if (failures.containsPackage(id))
            summary.failed.push_back(id);
        else
            notInstalled.push_back(id);
    }
    PackageIDs::requireInstalled(notInstalled);
    failures.record(context, printer, summary);
    // Nothing is left to check or plan, so the summary is finished with the failed IDs it already
    // holds.
    if (targets.installed.empty()) {
        printer.finish(summary);
        return;
    }

    auto reports = defaultChecker(context).check(targets.installed, targets.report);
    // A failed query is no proof that nothing depends on the package: it blocks like found dependents.
    std::vector<const DependentsReport*> blocking;
    // One report can give both warnings, but it enters `blocking` once. The pointers refer into
    // `reports`, which must stay unchanged while they are in use.
    for (const auto& report : reports) {
        if (report.error)
            sink(LogEvent(LogEvent::Kind::warning, context.now(), std::nullopt, report.packageId,
                          tr("Could not check dependents of " + report.name + ": " + *report.error,
                             "Abhängigkeiten von " + report.name + " konnten nicht geprüft werden: " + *report.error)));
        if (!report.dependents.empty())
            sink(LogEvent(LogEvent::Kind::warning, context.now(), std::nullopt, report.packageId,
                          tr(report.name + " is required by: " + text::join(report.dependents, ", "),
                             report.name + " wird benötigt von: " + text::join(report.dependents, ", "))));
        if (!report.dependents.empty() || report.error) blocking.push_back(&report);
    }
    bool ignoreDependencies = options.force;
    if (!blocking.empty() && !options.force) {
        // The question is put only outside JSON mode and with a terminal to answer on; otherwise
        // the answer counts as no. --yes is not consulted here, so it does not lift a block: that
        // takes --force or this question.
        bool asked = !options.action.json && context.terminal.stdinIsTerminal && Prompt::terminalAvailable();
        bool yes = asked && Prompt::confirm(tr("Uninstall anyway? Dependent packages may stop working.",
                                               "Trotzdem deinstallieren? Abhängige Pakete funktionieren dann "
                                               "evtl. nicht mehr."),
                                            false);
        if (!yes) {
            for (const auto* report : blocking) {
                // A blocking report without dependents is there because of its error, so the error
                // is set when this branch reads it. A report with both gets the dependents reason.
                std::string reason = report->dependents.empty()
                                         ? tr("dependents unknown: " + *report->error + " (use --force)",
                                              "Abhängige unbekannt: " + *report->error + " (--force verwenden)")
                                         : tr("has dependents (use --force)", "hat Abhängige (--force verwenden)");
                summary.skipped.push_back(ActionSummary::Skipped{report->packageId, reason, std::nullopt});
            }
            sink(LogEvent(
                LogEvent::Kind::result, context.now(), std::nullopt, std::nullopt,
                tr("Stopped: other packages depend on the target.", "Abgebrochen: andere Pakete hängen vom Ziel ab."),
                3, summary));
            throw ExitCodeError(3);
        }
        ignoreDependencies = true;
    }

    ActionPlanner planner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
    auto plan = planner.planUninstall(targets.installed, targets.report, ignoreDependencies);
    PlanRun run;
    // Carries over the IDs whose scan failed, so they reach the plan runner with the rest;
    // `summary` must not be read after this move.
    run.summary = std::move(summary);
    run.confirmationKeepsSummary = true;
    run.nothingToDo = [](const ActionSummary&) { return std::optional<std::string>(); };
    run.options = options.action;
    // The question names the packages; nothing is listed before it.
    run.listed.emplace();
    // Runs when the plan runner asks, not here, so the search for running services is made only
    // for a question that is put. It holds references to locals of this function, which live until
    // runPlan() returns.
    run.questionWhenAsked = [&context, &targets, &plan] {
        std::vector<std::string> names;
        // Names only targets that a planned command covers: with brew:wget in a command and
        // npm:typescript in none, the question names just wget. The break keeps a target that
        // several commands carry from being named twice.
        for (const auto& target : targets.installed)
            for (const auto& command : plan.commands)
                if (std::find(command.packageIDs.begin(), command.packageIDs.end(), target.id()) !=
                    command.packageIDs.end()) {
                    names.push_back(target.name);
                    break;
                }
        std::string list = text::join(names, ", ");
        // What still runs of the packages is named in the question, so the answer is given knowing it.
        std::set<std::string> ids;
        for (const auto& target : targets.installed) ids.insert(target.id());
        std::vector<std::string> running;
        for (const auto& [id, what] : ServicesInUse::find(context, ids)) running.push_back(what);
        if (running.empty()) return tr("Uninstall " + list + "?", list + " deinstallieren?");
        return tr("Uninstall " + list + "? Still running: " + text::join(running, ", ") + ".",
                  list + " deinstallieren? Läuft noch: " + text::join(running, ", ") + ".");
    };
    // A package its manager still lists after a removal that ended well was not removed.
    run.listedAfterwards = [](const std::string&, const ManagedPackage* listed) {
        // A null `listed` means the manager no longer lists the package; the empty answer then
        // reports no problem.
        return listed ? std::optional<std::string>(
                            tr("still installed after the uninstall", "nach der Deinstallation noch installiert"))
                      : std::nullopt;
    };
    runPlan(context, printer, plan, run);
}

struct DependentsOptions {
    std::vector<std::string> packages;
    OutputOptions output;
    std::vector<std::string> ids;
};

// Takes no action lock, as it only reads. Failed scans become rows with an error rather than
// ending the command early, so the other answers are still shown before it ends with exit code 1.
void runDependents(Context& context, const DependentsOptions& options) {
    Targets targets = findTargets(context, options.ids, options.output.json);
    auto reports = defaultChecker(context).check(targets.installed, targets.report);
    ScanFailures failures(targets.report, false);
    std::vector<std::string> notInstalled;
    for (const auto& id : targets.missing)
        if (!failures.containsPackage(id)) notInstalled.push_back(id);
    PackageIDs::requireInstalled(notInstalled);
    // The loop counts on the IDs left over belonging to managers whose scan failed: at() throws
    // for a manager without an error. With no scanned package to take a name from, the ID is used
    // as the name too.
    for (const auto& id : targets.missing) {
        ManagerKind kind = PackageIDs::parse(id).manager;
        reports.push_back(
            DependentsReport{id, id, {}, false, std::nullopt, ScanFailures::message(kind, failures.errors().at(kind))});
    }
    // What depends on a package of a manager that could not be scanned is unknown: the command fails.
    bool unknown = std::any_of(targets.missing.begin(), targets.missing.end(),
                               [&](const std::string& id) { return failures.containsPackage(id); });
    if (options.output.json) {
        options.output.printJSON(context, reports);
        // Thrown after the document is printed, so a reader of the JSON gets the answers along
        // with the failure status.
        if (unknown) throw ExitCodeError(1);
        return;
    }
    TextTable table({{tr("Package", "Paket"), false, false, 4},
                     {tr("Required by", "Benötigt von"), false, true, 12},
                     {"Admin", false, false, 4},
                     {tr("Note", "Hinweis"), false, true, 10}});
    for (const auto& report : reports) {
        TextTable::Cell dependents = report.dependents.empty()
                                         ? TextTable::Cell{"–", TextStyle::dim}
                                         : TextTable::Cell{text::join(report.dependents, ", "), TextStyle::yellow};
        // A blocked reason takes the place of an error in the text, but the colour below still
        // follows the error: with both, the reason is shown in red.
        std::string note = report.blockedReason ? *report.blockedReason : report.error ? *report.error : "";
        table.addRow({{report.packageId, TextStyle::plain},
                      dependents,
                      {report.requiresPrivileges ? tr("yes", "ja") : tr("no", "nein"), TextStyle::dim},
                      {note, report.error ? TextStyle::red : TextStyle::dim}});
    }
    Terminal terminal(context);
    context.output() << table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()) << "\n"
                     << std::flush;
    if (unknown) throw ExitCodeError(1);
}

// Works for an options type that has `packages` and `ids`. The check holds a shared pointer, so
// the options outlive the register function that made them.
template <class Options>
void addIDCheck(CommandLine& commandLine, cli::App& command, std::shared_ptr<Options> options) {
    commandLine.addCheck(command, [options] {
        if (options->packages.empty()) throw ValidationError(texts::passAtLeastOnePackageID());
        options->ids = PackageIDs::normalizeForManager(options->packages);
    });
}

} // namespace

void registerUninstallCommand(CommandLine& commandLine, cli::App& root) {
    // Shared by the parser, the check and the command body: the parser writes into its fields by
    // reference, so the object must live until the command has run, which the captured pointers
    // see to. `commandLine` is captured by reference and must live as long.
    auto options = std::make_shared<UninstallOptions>();
    cli::App* command =
        commandLine.addCommand(root, "uninstall",
                               tr("Uninstall packages after checking what depends on them.",
                                  "Pakete deinstallieren – nach Prüfung, was von ihnen abhängt."),
                               [&commandLine, options] { runUninstall(commandLine.context(), *options); });
    command->footer(
        tr("Brindlewick first asks the package manager which installed packages depend on the target. If there are "
           "any, it warns and stops unless you confirm or pass --force.\n\nIn --json mode nothing is removed without "
           "--yes; dependents found without --force end with exit code 3.\n\nExamples:\n  brindlewick uninstall "
           "brew:wget\n  brindlewick uninstall npm:typescript pip:black --yes",
           "Brindlewick fragt zuerst den Paketmanager, welche installierten Pakete vom Ziel abhängen. Gibt es "
           "welche, warnt es und bricht ab – außer du bestätigst oder nutzt --force.\n\nIm --json-Modus wird ohne "
           "--yes nichts entfernt; gefundene Abhängigkeiten ohne --force enden mit Exit-Code 3.\n\nBeispiele:\n  "
           "brindlewick uninstall brew:wget\n  brindlewick uninstall npm:typescript pip:black --yes"));
    command->add_option("packages", options->packages, texts::packageIDsExample());
    command->add_flag("--force", options->force,
                      tr("Uninstall even if other packages depend on it.",
                         "Auch deinstallieren, wenn andere Pakete davon abhängen."));
    options->action.declare(*command);
    addIDCheck(commandLine, *command, options);
}

void registerDependentsCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<DependentsOptions>();
    cli::App* command =
        commandLine.addCommand(root, "dependents",
                               tr("Show which installed packages depend on the given packages.",
                                  "Zeigen, welche installierten Pakete von den angegebenen abhängen."),
                               [&commandLine, options] { runDependents(commandLine.context(), *options); });
    command->add_option("packages", options->packages,
                        tr("Package IDs, e.g. brew:openssl@3.", "Paket-IDs, z. B. brew:openssl@3."));
    options->output.declare(*command);
    addIDCheck(commandLine, *command, options);
}

} // namespace brindlewick
