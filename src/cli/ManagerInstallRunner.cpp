/*
 * Turns a list of wanted managers into installed ones: a detection feeds the planner, and the
 * planned steps are worked through in order, with their results collected in one summary. A step
 * with a package source is prepared, checked again and executed; any other step becomes a brew
 * command. The steps share the summary and a flag for a failed Homebrew, which makes later formula
 * steps skip. The preview uses the same detection and planner but builds command texts only.
 */
#include "cli/ManagerInstallRunner.hpp"

#include <optional>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/actions/PlannedCommand.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/platform/HostFacts.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/setup/InstallerPackage.hpp"
#include "core/setup/ManagerSetup.hpp"
#include "core/setup/SystemInstaller.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The reason beside a manager in the summary: the first line of the error.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// One look at the machine. The statuses keep unavailable managers too and go into the
// before-state; the installed set holds just the available ones and goes to the planner.
struct Detection {
    std::vector<ManagerStatus> statuses;
    std::set<ManagerKind> installed;
    bool commandLineTools = false;
};

// Shared by run and preview, so both plan from the same kind of facts. It starts processes itself,
// even for a preview or a dry run.
Detection detect(const Context& context) {
    Detection result;
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    SystemScanner scanner(SystemScanner::defaultAdapters(context), locator, PinStore(PinStore::defaultURL(context)),
                          context);
    result.statuses = scanner.detectManagers(std::nullopt, false);
    for (const auto& status : result.statuses)
        if (status.available) result.installed.insert(status.kind);
    // Any failure of the run (missing program, time-out, another exit code) means the tools are absent.
    try {
        ProcessRunner runner(locator, ProcessRunner::Duration(120));
        // Exit codes 1 and 2 are accepted as answers, so they come back as a result and compare
        // false here; just 0 counts as present.
        result.commandLineTools =
            runner.run(context.tools.xcodeSelect, CommandArguments{"-p"}, ProcessRunner::Duration(20), {0, 1, 2})
                .exitCode == 0;
    } catch (const std::exception&) {
        result.commandLineTools = false;
    }
    return result;
}

// The wording of a step in the confirmation question. A step with the formula pipx reads "<display
// name> (brew install pipx)"; a step without a formula name is an installer package and mentions
// the administrator rights.
std::string describe(const ManagerSetup::Step& step) {
    std::string name = ManagerKinds::displayName(step.manager);
    if (const std::string* formula = step.method.formulaName()) return name + " (brew install " + *formula + ")";
    return tr(name + " (installer package, administrator rights)", name + " (Installer-Paket, Administratorrechte)");
}

ActionSummary::Skipped skipEntry(ManagerKind kind, std::string reason) {
    return ActionSummary::Skipped{ManagerKinds::rawValue(kind), std::move(reason), std::nullopt};
}

// An empty list counts as not cancelled.
bool anyCancelled(const std::vector<CommandOutcome>& outcomes) {
    for (const auto& outcome : outcomes)
        if (outcome.cancelled) return true;
    return false;
}

} // namespace

// Cuts the version at its first dot: "14.5" gives 14, and "15" has no dot, so the whole text is
// read and gives 15. A first part that is no number from 0 to 999 gives 0.
int ManagerInstallRunner::runningMacOSMajor() {
    std::string version = platform::currentHost().osVersion;
    return numbers::decimalIn(version.substr(0, version.find('.')), 0, 999).value_or(0);
}

// Each early return hands back the summary as filled so far. After a cancellation the loop adds no
// entry for the steps it did not reach.
ActionSummary ManagerInstallRunner::run(const std::vector<ManagerKind>& managers, bool* confirmationMissing) const {
    // Reset first, so that a caller's old value cannot survive a return that has nothing to do
    // with confirmation.
    if (confirmationMissing) *confirmationMissing = false;
    Detection detection = detect(context);
    // The before-state holds the manager statuses but no packages, since no package scan has run.
    // It is stored ahead of every return below, so a run that is stopped or has nothing to do has
    // one as well.
    ScanReport before;
    before.tool = ToolInfo::current();
    before.generatedAt = context.now();
    before.host = platform::currentHost();
    before.managers = detection.statuses;
    ActionContext::shared().setBeforeIfAbsent(before);

    ManagerSetup::Plan plan = ManagerSetup::plan(managers, detection.installed, force, detection.commandLineTools);
    ActionSummary summary;
    summary.action = ActionSummary::Action::tools;
    // Stopped while the managers were detected: what the detection gave is cut short, so nothing is planned
    // from it, and the action is recorded as cancelled.
    if (context.stopRequested()) {
        summary.cancelled = true;
        return summary;
    }
    // Taken over before the check for an empty plan, so that a request with nothing to install
    // still returns the reasons.
    summary.skipped = plan.skipped;
    if (plan.steps.empty()) return summary;

    auto sink = printer.sink();
    auto emit = [&](LogEvent::Kind kind, std::optional<ManagerKind> manager, const std::string& line) {
        sink(LogEvent(kind, context.now(), manager, std::nullopt, line));
    };
    // Appends one entry per planned step behind the planner's own skips. Both ways of not getting
    // a confirmation end here.
    auto notConfirmed = [&] {
        for (const auto& step : plan.steps)
            summary.skipped.push_back(skipEntry(step.manager, tr("not confirmed", "nicht bestätigt")));
        return summary;
    };

    // A dry run changes nothing and so needs no consent. Otherwise one question covers all steps,
    // and none of them starts before the answer.
    if (!dryRun) {
        std::vector<std::string> described;
        for (const auto& step : plan.steps) described.push_back(describe(step));
        std::string line = tr("Will install: ", "Wird installiert: ") + text::join(described, ", ");
        switch (confirmAction(context, action, {line}, tr("Continue?", "Fortfahren?"))) {
        case Confirmation::confirmed:
            break;
        case Confirmation::declined:
            return notConfirmed();
        case Confirmation::unavailable:
            emit(LogEvent::Kind::warning, std::nullopt, texts::confirmationRequired());
            if (confirmationMissing) *confirmationMissing = true;
            return notConfirmed();
        }
    }

    ActionExecutor executor = actionExecutor(context);
    bool homebrewFailed = false;
    const std::string dryRunReason = tr("dry run", "Probelauf");

    // Runs one command and files its outcome; true when the run must stop (a cancelled command).
    auto execute = [&](const PlannedCommand& command, bool& succeeded) {
        // Just one command is passed, so the first outcome is that command's; no outcome at all
        // counts as not succeeded. The summary is filled through runPlanStep, so callers must not
        // file the result again.
        auto outcomes = runPlanStep(context, executor, {command}, sink, summary);
        succeeded = !outcomes.empty() && outcomes.front().succeeded();
        return anyCancelled(outcomes);
    };

    // The installer-package step up to the verified package: its installer command, or nothing after a
    // failure, which is reported and filed under failed. `packageFile` is the verified file and `digest` its
    // SHA-256.
    auto prepare = [&](InstallerPackage::Source source, ManagerKind manager, fs::path& packageFile,
                       std::string& digest) -> std::optional<PlannedCommand> {
        std::string name = ManagerKinds::displayName(manager);
        try {
            InstallerPackage package(context, source);
            InstallerPackage::Release release = package.latest(runningMacOSMajor());
            std::string title =
                tr("Installing " + name + " " + release.version, "Installiere " + name + " " + release.version);
            emit(LogEvent::Kind::progress, manager, title);
            // A dry run downloads nothing but still needs a path to show in the command. A real
            // run replaces it with the path the download returns.
            fs::path file = InstallerPackage::downloadDirectory(context) / release.assetName;
            if (dryRun) {
                emit(LogEvent::Kind::progress, manager,
                     tr("Would download " + release.url, "Würde " + release.url + " laden"));
            } else {
                emit(LogEvent::Kind::progress, manager,
                     tr("Downloading " + release.assetName + "…", "Lade " + release.assetName + "…"));
                file = package.download(release);
                std::string signer = InstallerPackage::verify(context, file, source);
                // Set only once verify has returned: if it throws, the caller gets no command and
                // both outputs stay empty.
                packageFile = file;
                digest = InstallerPackage::fileSHA256(file).value_or("");
                emit(LogEvent::Kind::progress, manager,
                     tr("Signed by " + signer + ", notarized by Apple",
                        "Signiert von " + signer + ", von Apple notarisiert"));
            }
            return SystemInstaller::command(context, manager, file, title);
        } catch (const std::exception& error) {
            // The event carries the whole error text, the summary only its first line: "no
            // release\ndetails" is shown there as "no release".
            emit(LogEvent::Kind::standardError, manager, error.what());
            summary.failed.push_back(ManagerKinds::rawValue(manager));
            // A signal ended the look-up or the download: the action is cut off, not just this step.
            if (context.stopRequested()) summary.cancelled = true;
            printer.failureReason(ManagerKinds::rawValue(manager), firstLine(error.what()));
            return std::nullopt;
        }
    };
    // Right before the installer runs as root: the package is still the file that was verified.
    auto stillTrusted = [&](InstallerPackage::Source source, const PlannedCommand& command, const fs::path& package,
                            const std::string& digest) {
        try {
            InstallerPackage::verifyAgain(context, package, source, digest);
            return true;
        } catch (const std::exception& error) {
            emit(LogEvent::Kind::standardError, command.manager, error.what());
            summary.failed.push_back(ManagerKinds::rawValue(command.manager));
            printer.failureReason(ManagerKinds::rawValue(command.manager), firstLine(error.what()));
            return false;
        }
    };

    for (const auto& step : plan.steps) {
        if (auto source = step.method.packageSource()) {
            fs::path package;
            std::string digest;
            auto command = prepare(*source, step.manager, package, digest);
            // Must come before the check for a missing command: a stop request ends the whole run,
            // while an ordinary failure only moves on to the next step.
            if (summary.cancelled) return summary;
            if (!command) {
                // Remembered for the formula steps that follow, which need brew. A failed MacPorts
                // step leaves the flag alone.
                if (*source == InstallerPackage::Source::homebrew) homebrewFailed = true;
                continue;
            }
            // The Homebrew flag stays false here, so the formula steps of a dry run are shown too,
            // although brew may not exist yet.
            if (dryRun) {
                emit(LogEvent::Kind::progress, step.manager, "$ " + command->commandLine());
                summary.skipped.push_back(skipEntry(step.manager, dryRunReason));
                continue;
            }
            if (!stillTrusted(*source, *command, package, digest)) {
                if (*source == InstallerPackage::Source::homebrew) homebrewFailed = true;
                continue;
            }
            bool succeeded = false;
            if (execute(*command, succeeded)) return summary;
            // Homebrew alone has follow-up work: the flag for later steps and the shell line.
            // Other packages are finished once their outcome is filed.
            if (*source != InstallerPackage::Source::homebrew) continue;
            if (!succeeded) {
                homebrewFailed = true;
                continue;
            }
            if (shellSetup) addHomebrewToShell();
            continue;
        }

        // Relies on a method without a package source having a formula name. A further kind of
        // method needs its own branch before this line.
        const std::string& formula = *step.method.formulaName();
        if (homebrewFailed) {
            // Filed as skipped, not failed, because no command was started for this manager.
            summary.skipped.push_back(skipEntry(
                step.manager, tr("Homebrew could not be installed", "Homebrew ließ sich nicht installieren")));
            continue;
        }
        // A new locator: a Homebrew installed by an earlier step is found in its own folder.
        fs::path brew =
            ExecutableLocator::fromContext(context).locate("brew").value_or(context.system.usrLocal / "bin/brew");
        std::string name = ManagerKinds::displayName(step.manager);
        // The ID is the manager's own, not the formula's, so that formula and package steps are
        // filed alike. For the formula pipx the arguments are install --formula pipx; the option
        // keeps brew from choosing a cask of the same name. Where brew is not found, the path is
        // the fallback below usrLocal.
        PlannedCommand command{step.manager,
                               brew,
                               CommandArguments{"install", "--formula", Operand::name(formula)},
                               PrivilegeRequirement::none,
                               {ManagerKinds::rawValue(step.manager)},
                               tr("Installing " + name + " (formula " + formula + ")",
                                  "Installiere " + name + " (Formel " + formula + ")")};
        if (dryRun) {
            emit(LogEvent::Kind::progress, step.manager, command.title);
            emit(LogEvent::Kind::progress, step.manager, "$ " + command.commandLine());
            summary.skipped.push_back(skipEntry(step.manager, dryRunReason));
            continue;
        }
        bool succeeded = false;
        // Only a cancellation ends the run; after a failed formula the next step still gets its
        // turn.
        if (execute(command, succeeded)) return summary;
    }
    return summary;
}

// Has no access to the summary: when the edit fails, Homebrew still counts as installed.
void ManagerInstallRunner::addHomebrewToShell() const {
    std::string home = context.homeDirectory.string();
    auto line = ManagerSetup::shellSetupLine(home);
    if (!line) return;
    // Built as a conflict fix so that the edit goes through the same editor as other shell fixes
    // and can be undone with their command.
    auto fix = ConflictReport::Fix::make("homebrew-shellenv", ConflictReport::Fix::Kind::appendToShell,
                                         tr("Homebrew in PATH", "Homebrew im PATH"), "", true, {}, "~/.zprofile",
                                         std::nullopt, std::nullopt, *line, std::nullopt, {}, false);
    auto sink = printer.sink();
    try {
        ShellFileEditor(ConfigFolder::resolve(context), home, context.now).apply(fix);
        sink(LogEvent(LogEvent::Kind::progress, context.now(), ManagerKind::brew, std::nullopt,
                      tr("Added Homebrew to ~/.zprofile – open a new Terminal window (undo: brindlewick conflicts "
                         "undo)",
                         "Homebrew in ~/.zprofile eingetragen – neues Terminalfenster öffnen (rückgängig: "
                         "brindlewick conflicts undo)")));
    } catch (const std::exception& error) {
        sink(LogEvent(LogEvent::Kind::warning, context.now(), ManagerKind::brew, std::nullopt, error.what()));
    }
}

// The commands are texts for display and are never executed; brew is not even located.
ManagerPlan ManagerInstallRunner::preview(const Context& context, const std::vector<ManagerKind>& managers,
                                          bool force) {
    Detection detection = detect(context);
    ManagerSetup::Plan plan = ManagerSetup::plan(managers, detection.installed, force, detection.commandLineTools);
    ManagerPlan result;
    for (const auto& step : plan.steps) {
        ManagerPlan::Item item;
        item.manager = step.manager;
        if (const std::string* formula = step.method.formulaName()) {
            item.command = "brew install --formula " + *formula;
        } else if (step.method.packageSource() == InstallerPackage::Source::homebrew) {
            item.command = "installer -pkg Homebrew.pkg -target /";
            item.needsAdmin = true;
        } else {
            // No release is looked up here, so the version stays a literal placeholder. On macOS
            // 14 the file is named MacPorts-<version>-14.pkg.
            item.command =
                "installer -pkg MacPorts-<version>-" + std::to_string(runningMacOSMajor()) + ".pkg -target /";
            item.needsAdmin = true;
        }
        result.items.push_back(std::move(item));
    }
    result.skipped = plan.skipped;
    return result;
}

} // namespace brindlewick
