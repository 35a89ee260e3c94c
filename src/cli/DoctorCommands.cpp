/*
 * Prints the results of the package managers' health checks and runs the commands of one suggested
 * step. Both paths start in checkedReport, which makes a new DoctorReport. The check path prints
 * it as JSON or lays it out with render, which takes the lines under each step from howTo. The fix
 * path picks one finding and one step from it and hands the step's commands to runPlan. There the
 * order counts: the lock comes before the checks, and the test of a shell line comes before any
 * command. The command callbacks share their option structs with the parser.
 */
#include "cli/DoctorCommands.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/HelpRenderer.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/StepCommands.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/doctor/DoctorService.hpp"
#include "core/doctor/SystemFolderRemoval.hpp"
#include "core/output/TextStyle.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ConflictReport.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

using Step = DoctorReport::Step;
using Finding = DoctorReport::Finding;

// Both commands give every probe three minutes.
constexpr std::chrono::seconds probeTimeout{180};
// The most detail lines a finding shows.
constexpr std::size_t shownDetailLines = 24;

// Pads the command to 25 columns, two of indent and 23 for the name, so the texts behind it line
// up. "brew doctor" with its indent has 13 characters and gets 12 more spaces. The std::max
// matters because resize would otherwise cut a longer command off. The padding counts bytes, so it
// fits only commands in plain ASCII.
std::string column(const std::string& command) {
    std::string padded = "  " + command;
    padded.resize(std::max<std::size_t>(padded.size(), 2 + 23), ' ');
    return padded;
}

// Builds the English and the German help side by side from one table, so both list the same
// commands in the same order, and gives the pair to tr at the end.
std::string checkDiscussion() {
    struct Row {
        const char* command;
        const char* english;
        const char* german;
    };
    // The command is the same in both languages and is stored once. A new row needs both texts,
    // because the loop below appends each of them without a test for null.
    static const Row rows[] = {
        {"brew doctor", "Homebrew's own check (Command Line Tools, Xcode, unlinked kegs, taps …)",
         "Homebrews eigene Prüfung (Command Line Tools, Xcode, unverlinkte Kegs, Taps …)"},
        {"brew missing", "formulae whose dependencies are missing", "Formeln, denen Abhängigkeiten fehlen"},
        {"brew info / brew uses", "deprecated and disabled formulae and casks, with replacement and dependents",
         "veraltete und abgeschaltete Formeln und Casks, mit Ersatz und Abhängigen"},
        {"port version", "MacPorts that does not fit the macOS version (after an upgrade)",
         "MacPorts, das nicht zur macOS-Version passt (nach einem Upgrade)"},
        {"pip3 check", "Python packages with broken requirements", "Python-Pakete mit kaputten Abhängigkeiten"},
        {"npm prefix -g", "a global npm folder that needs sudo", "ein globaler npm-Ordner, der sudo braucht"},
        {"xcode-select -p", "missing Command Line Tools", "fehlende Command Line Tools"},
    };
    std::string english = "Runs only reading commands and changes nothing:\n";
    std::string german = "Führt nur lesende Befehle aus und ändert nichts:\n";
    for (const auto& row : rows) {
        english += column(row.command) + row.english + "\n";
        german += column(row.command) + row.german + "\n";
    }
    english += "\nEach finding comes with steps (recommended first) – the package to install, remove or link with "
               "the\nusual Brindlewick commands, or commands that `brindlewick doctor fix <finding>` runs for you.\n"
               "\nExamples:\n  brindlewick doctor\n  brindlewick doctor -m brew --json";
    german += "\nZu jedem Fund gibt es Schritte (empfohlene zuerst) – das Paket, das man mit den üblichen\n"
              "Brindlewick-Befehlen installiert, entfernt oder verlinkt, oder Befehle, die\n"
              "`brindlewick doctor fix <Fund>` für dich ausführt.\n"
              "\nBeispiele:\n  brindlewick doctor\n  brindlewick doctor -m brew --json";
    return tr(english, german);
}

// The example commands are the same in both languages, so they are kept in one string that is
// appended to each text.
std::string fixDiscussion() {
    std::string examples = "  brindlewick doctor fix brew-missing:wget\n"
                           "  brindlewick doctor fix macports-platform --step 2 -m port";
    return tr("Checks again, then runs the step's commands one after another; lines with sudo ask for the "
              "administrator password. Steps that need a decision first (e.g. removing root certificates) are not "
              "run. Without --step the first runnable step is used.\n\nExamples:\n" +
                  examples,
              "Prüft erneut und führt dann die Befehle des Schritts nacheinander aus; Zeilen mit sudo fragen nach "
              "dem Administrator-Passwort. Schritte, die vorher eine Entscheidung brauchen (z. B. "
              "Stammzertifikate entfernen), werden nicht ausgeführt. Ohne --step gilt der erste ausführbare "
              "Schritt.\n\nBeispiele:\n" +
                  examples);
}

// Runs the checks with the spinner on standard error (only on a terminal and without --json).
DoctorReport checkedReport(const Context& context, const std::vector<ManagerKind>& managers, bool json,
                           const std::string& message) {
    Terminal terminal(context);
    bool showProgress = !json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress) spinner.show(message);
    DoctorReport report = DoctorService::fromContext(context, probeTimeout).report(managerSelection(managers));
    // The spinner is taken down before endIfStopped, so that its line is gone if the command ends
    // there. Callers get the report only when that call returns. Both spinner calls hang on
    // showProgress, which keeps redirected output and JSON runs free of progress text.
    if (showProgress) spinner.stop();
    endIfStopped(context);
    return report;
}

struct CheckOptions {
    std::vector<ManagerKind> managers;
    OutputOptions output;
};

// With --json the report goes out through the output options and the function returns at once, so
// no text follows the document. Otherwise render gets colours, colour depth and width from the
// terminal, which keeps render itself independent of where the text ends up.
void runCheck(Context& context, const CheckOptions& options) {
    DoctorReport report = checkedReport(context, options.managers, options.output.json,
                                        tr("Checking the package managers…", "Prüfe die Paketmanager…"));
    if (options.output.json) {
        options.output.printJSON(context, report);
        return;
    }
    Terminal terminal(context);
    context.output() << DoctorCheck::render(report, terminal.colorsEnabled(), terminal.colorDepth(), terminal.width())
                     << "\n"
                     << std::flush;
}

struct FixOptions {
    std::string finding;
    long long step = 0;
    // Points to the parser's own option object and is set while the command is registered. It
    // exists because step is 0 both when --step is absent and when the user types --step 0; only
    // count() tells the two apart.
    cli::Option* stepOption = nullptr;
    std::vector<ManagerKind> managers;
    bool dryRun = false;
    ActionOptions action;
};

// The common refusal for three cases in runFix: the chosen step is not runnable, the finding has
// no runnable step, or the commands would delete system folders. It must never return, because
// runFix goes on to use the step right after the call without another test.
[[noreturn]] void notRunAutomatically() {
    throw CLIError(tr("This step is not run automatically – do it as described in `brindlewick doctor`.",
                      "Dieser Schritt läuft nicht automatisch – wie in `brindlewick doctor` beschrieben vorgehen."));
}

// Describes the step's shell line as an append fix for ShellFileEditor. The test before the run
// and the edit after it both build their fix here, so they concern the same file and line. For the
// finding brew-missing:wget the fix gets the ID "doctor:brew-missing:wget" and the text "doctor
// fix brew-missing:wget".
ConflictReport::Fix shellEditFix(const Finding& finding, const DoctorReport::ShellLine& edit) {
    return ConflictReport::Fix::make("doctor:" + finding.id, ConflictReport::Fix::Kind::appendToShell,
                                     "doctor fix " + finding.id, "", true, {}, edit.file, std::nullopt, std::nullopt,
                                     edit.line);
}

// The shell line of the step, added through the shell-file editor once the commands succeeded.
PlanRun::FollowUp shellEditFollowUp(Context& context, const Finding& finding, const DoctorReport::ShellLine& edit) {
    PlanRun::FollowUp followUp;
    followUp.title = tr("Adding to " + edit.file + ": " + edit.line, "Trage in " + edit.file + " ein: " + edit.line);
    // The closure is called later, from within the run, so it holds its own copies of the finding
    // and the edit. The context is captured by reference and must therefore outlive the PlanRun,
    // which it does in runFix, where the run is a local variable.
    followUp.apply = [&context, finding, edit](const ActionExecutor::Log& sink) {
        // Every message of the follow-up goes through this helper, so each one carries the time at
        // which it is sent and the manager and ID of the finding.
        auto event = [&](LogEvent::Kind kind, const std::string& line) {
            sink(LogEvent(kind, context.now(), finding.manager, finding.id, line));
        };
        auto fix = shellEditFix(finding, edit);
        try {
            ShellFileEditor(ConfigFolder::resolve(context), context.homeDirectory.string(), context.now).apply(fix);
            event(LogEvent::Kind::progress,
                  tr("Added to " + edit.file + " – open a new Terminal window (undo: brindlewick conflicts undo)",
                     "In " + edit.file +
                         " eingetragen – neues Terminalfenster öffnen (rückgängig: brindlewick "
                         "conflicts undo)"));
            return true;
        } catch (const ShellEditError& error) {
            // A line that is already in the shell file is the wanted end state, so this kind is
            // logged as progress and counts as success. All other kinds become a warning and a
            // failed follow-up. This handler stands before the general one because kind() can be
            // asked only here.
            if (error.kind() != ShellEditError::Kind::alreadyApplied) {
                event(LogEvent::Kind::warning, error.what());
                return false;
            }
            event(LogEvent::Kind::progress, error.what());
            return true;
        } catch (const std::exception& error) {
            // Other standard exceptions, such as a failed file operation, end here too. They are
            // reported as a warning and a false result instead of leaving the closure and breaking
            // off the run that called it.
            event(LogEvent::Kind::warning, error.what());
            return false;
        }
    };
    return followUp;
}

void runFix(Context& context, const FixOptions& options) {
    // The lock is requested before the checks, so the report from which the step is chosen already
    // belongs to the locked part of the run. A dry run does without it, because it is not meant to
    // execute the commands.
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::fix);
    // The finding is looked up in a new report, not in the one the user read earlier. A problem
    // solved in the meantime is therefore answered with "not found (any more)" and its commands
    // are not run again.
    DoctorReport report = checkedReport(context, options.managers, options.action.json, tr("Checking…", "Prüfe…"));
    auto found = std::find_if(report.findings.begin(), report.findings.end(),
                              [&options](const Finding& f) { return f.id == options.finding; });
    if (found == report.findings.end())
        MissingTargets::require({options.finding},
                                {"{} was not found (any more) – run `brindlewick doctor`.",
                                 "{} wurde nicht (mehr) gefunden – `brindlewick doctor` ausführen.",
                                 "{} were not found (any more) – run `brindlewick doctor`.",
                                 "{} wurden nicht (mehr) gefunden – `brindlewick doctor` ausführen."});
    // An own copy of the finding. step points into the steps of this copy, so the copy has to stay
    // alive and unchanged until runPlan has returned. Getting here also requires that the call
    // above ended the command for an unknown ID, since found is dereferenced.
    const Finding finding = *found;
    const Step* step = nullptr;
    if (options.stepOption && options.stepOption->count() > 0) {
        auto count = static_cast<long long>(finding.steps.size());
        // Steps are numbered from 1, while the vector starts at 0. With three steps, --step 3
        // reads index 2, and 0, -1 and 4 are refused. The test has to come before the cast to an
        // unsigned type, which would turn a negative number into a huge index. A finding without
        // steps refuses every number.
        if (options.step < 1 || options.step > count) {
            std::string id = text::forTerminal(options.finding);
            std::string n = std::to_string(count);
            throw ValidationError(id + " has " + n + " step(s).", id + " hat " + n + " Schritt(e).");
        }
        step = &finding.steps[static_cast<std::size_t>(options.step - 1)];
        if (!step->runnable) notRunAutomatically();
    } else {
        // Without --step the first runnable step in the report's order is taken, which need not be
        // step 1. If step 1 is manual and step 2 is runnable, step 2 runs.
        auto runnable =
            std::find_if(finding.steps.begin(), finding.steps.end(), [](const Step& s) { return s.runnable; });
        if (runnable == finding.steps.end()) notRunAutomatically();
        step = &*runnable;
    }
    // Whatever a report says: a line that removes system folders is never run from here.
    if (deletesSystemFolders(step->commands)) notRunAutomatically();

    ActionPlanner::Plan plan;
    plan.commands = StepCommands::plan(ShellLine::fromCatalogue(step->commands), finding.id, finding.manager);
    // Counts the planned commands, not the lines of the step, so the question names the number
    // that is really handed to runPlan.
    std::string n = std::to_string(plan.commands.size());
    PlanRun run;
    run.summary.action = ActionSummary::Action::fix;
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = tr(step->title + " – run " + n + " command(s)?", step->title + " – " + n + " Befehl(e) ausführen?");
    // The commands of a step form a sequence in which a later one may need the result of an
    // earlier one, so a failure must keep the rest from running.
    run.stopAfterFailure = true;
    if (step->shellEdit) {
        // The line must be addable before any command runs: commands done and the line refused would leave
        // a fix that can never be completed (the prefix moved, PATH not pointing at it).
        try {
            ShellFileEditor(ConfigFolder::resolve(context), context.homeDirectory.string(), context.now)
                .check(shellEditFix(finding, *step->shellEdit));
        } catch (const LocalizedError& error) {
            // Nothing has been handed to runPlan at this point, so the message can promise that no
            // command ran. The editor's own reason is appended to it. The test also takes place in
            // a dry run, which thus reports a line that cannot be added.
            throw CLIError(tr("Nothing was run: ", "Nichts wurde ausgeführt: ") + error.message());
        }
        // Set only after the test above has passed. A step without a shell line leaves followUp as
        // it was created.
        run.followUp = shellEditFollowUp(context, finding, *step->shellEdit);
    }
    runPlan(context, plan, run);
}

} // namespace

namespace DoctorCheck {

// Turns a step into the lines a user can follow by hand. The kinds that need a package ID or an
// address add nothing when it is absent, so no half command such as "brindlewick install" without
// a name is shown. The switch has no default, so a new kind gives no lines until it has a case
// here.
std::vector<std::string> howTo(const Step& step) {
    std::vector<std::string> lines;
    switch (step.kind) {
    case Step::Kind::manual:
        lines = step.commands;
        // The shell line follows the commands, in the order in which runFix carries them out. It
        // is a sentence for the reader, not a command to paste.
        if (step.shellEdit)
            lines.push_back(tr("add to " + step.shellEdit->file + ": " + step.shellEdit->line,
                               "in " + step.shellEdit->file + " eintragen: " + step.shellEdit->line));
        break;
    case Step::Kind::install:
        if (step.packageId) lines.push_back("brindlewick install " + shellQuoteIfNeeded(*step.packageId));
        break;
    case Step::Kind::uninstall:
        if (step.packageId) lines.push_back("brindlewick uninstall " + shellQuoteIfNeeded(*step.packageId));
        break;
    case Step::Kind::link:
        if (step.packageId) lines.push_back("brindlewick link " + shellQuoteIfNeeded(*step.packageId));
        break;
    case Step::Kind::open:
        // The address is always quoted, unlike the package IDs, which are quoted only if needed.
        // Characters common in addresses, such as & and ?, have a meaning in a shell.
        if (step.url) lines.push_back("open " + shellQuote(*step.url));
        break;
    case Step::Kind::installManager:
        if (step.packageId)
            lines.push_back("brindlewick managers install " + shellQuoteIfNeeded(*step.packageId) + " --force");
        break;
    }
    return lines;
}

// Collects finished lines and joins them at the end. Text from the report goes through
// text::forTerminal first, then through the wrapping, and is coloured last. In another order the
// cleaning would meet the colour codes added here, and the wrapping would count them as visible
// columns.
std::string render(const DoctorReport& report, bool colors, Terminal::ColorDepth depth, std::optional<int> width) {
    auto style = [&](TextStyle textStyle, const std::string& text) {
        return TextStyles::apply(textStyle, text, colors, depth);
    };
    // The text in pieces that fit the width after a first prefix of `first` columns and an indent of
    // `indent` columns on the lines after it; the whole text as one piece without a width.
    auto pieces = [&](const std::string& text, int first, int indent) {
        if (!width) return std::vector<std::string>{text};
        // The prefixes are passed to wrap as blanks, so that they count towards the width, and are
        // then cut off again so the caller can put a bullet, a number or a styled indent in their
        // place. With a width of 80 and prefixes of 4, wrapped text has 76 columns left for
        // itself.
        std::vector<std::string> result =
            text::split(HelpRenderer::wrap(text, *width, std::string(indent, ' '), std::string(first, ' ')), "\n");
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i].erase(0, static_cast<std::size_t>(i == 0 ? first : indent));
        return result;
    };
    std::vector<std::string> lines;
    for (auto severity : DoctorSeverities::allCases()) {
        // Holds pointers into report.findings, which stays unchanged while the text is built.
        // Within a severity the findings keep the order of the report, and a severity without
        // findings gets no heading.
        std::vector<const Finding*> group;
        for (const auto& finding : report.findings)
            if (finding.severity == severity) group.push_back(&finding);
        if (group.empty()) continue;
        // Puts the blank line between two groups only, so the report does not start with an empty
        // line.
        if (!lines.empty()) lines.emplace_back();
        std::string heading = severity == DoctorReport::Severity::error     ? tr("Errors", "Fehler")
                              : severity == DoctorReport::Severity::warning ? tr("Warnings", "Warnungen")
                                                                            : tr("Notes", "Hinweise");
        lines.push_back(TextStyles::heading(heading, colors, depth));
        TextStyle bullet = severity == DoctorReport::Severity::error     ? TextStyle::red
                           : severity == DoctorReport::Severity::warning ? TextStyle::yellow
                                                                         : TextStyle::dim;
        for (const Finding* finding : group) {
            // The first prefix is two spaces, the bullet and one space. That is four columns,
            // though more bytes, since the bullet is not ASCII; hence the fixed 4 instead of a
            // string length.
            auto title = pieces(text::forTerminal(finding->title), 4, 4);
            for (std::size_t i = 0; i < title.size(); ++i)
                lines.push_back((i == 0 ? "  " + style(bullet, "●") + " " : std::string(4, ' ')) +
                                style(TextStyle::bold, title[i]));
            // A finding with nothing more to say (a deprecated formula without a reason or a date) has no
            // detail line, not an empty one.
            auto detailLines = text::split(finding->detail, "\n");
            // Tested on the cleaned text, so a detail made up of blanks or control characters
            // counts as empty as well.
            if (text::trimmed(text::forTerminal(finding->detail)).empty()) detailLines.clear();
            // The limit counts lines of the detail before they are wrapped. In a narrow terminal
            // 24 long lines can therefore fill more than 24 rows.
            for (std::size_t i = 0; i < detailLines.size() && i < shownDetailLines; ++i)
                for (const auto& piece : pieces(text::forTerminal(detailLines[i]), 4, 4))
                    lines.push_back(style(TextStyle::dim, "    " + piece));
            // n is the number the user passes to --step, so it counts all steps, including those
            // that are not runnable. Leaving some out would make the printed numbers differ from
            // the ones runFix accepts.
            for (std::size_t n = 1; n <= finding->steps.size(); ++n) {
                const Step& step = finding->steps[n - 1];
                std::string number = "    " + std::to_string(n) + ". ";
                // The prefix is plain ASCII, so its length in bytes is also its width: 7 columns
                // for "    1. " and 8 from step 10 on. Further lines of the title are indented by
                // the same amount.
                int numberWidth = static_cast<int>(number.size());
                auto stepTitle = pieces(text::forTerminal(step.title), numberWidth, numberWidth);
                for (std::size_t i = 0; i < stepTitle.size(); ++i)
                    lines.push_back((i == 0 ? number : std::string(number.size(), ' ')) + stepTitle[i]);
                for (const auto& entry : howTo(step))
                    lines.push_back("       " + style(TextStyle::green, text::forTerminal(entry)));
                if (step.runnable) {
                    std::string hint = tr("or let Brindlewick run it: brindlewick doctor fix ",
                                          "oder von Brindlewick ausführen lassen: brindlewick doctor fix ") +
                                       shellQuoteIfNeeded(text::forTerminal(finding->id)) + " --step " +
                                       std::to_string(n);
                    // Naming the manager limits the new check in doctor fix to the one that
                    // reported the finding, which saves time. A finding that belongs to no manager
                    // gets a hint without -m.
                    if (finding->manager) hint += " -m " + ManagerKinds::rawValue(*finding->manager);
                    for (const auto& piece : pieces(hint, 7, 7))
                        lines.push_back("       " + style(TextStyle::dim, piece));
                }
            }
        }
    }
    if (report.findings.empty())
        lines.push_back(style(TextStyle::green, tr("✓ No problems found.", "✓ Keine Probleme gefunden.")));
    lines.emplace_back();
    std::vector<std::string> entries;
    for (const auto& check : report.checks) {
        std::string mark;
        switch (check.status) {
        case DoctorReport::Check::Status::ok:
            mark = "✓";
            break;
        case DoctorReport::Check::Status::problems:
            mark = "!";
            break;
        case DoctorReport::Check::Status::skipped:
            mark = "–";
            break;
        case DoctorReport::Check::Status::failed:
            mark = "✗";
            break;
        }
        std::string entry = mark + " " + text::forTerminal(check.title);
        // Only a failed check shows its detail, in brackets after the title. A check with problems
        // has its findings listed above instead.
        if (check.status == DoctorReport::Check::Status::failed)
            entry += " (" + text::forTerminal(check.detail.value_or("")) + ")";
        entries.push_back(std::move(entry));
    }
    // All checks form one running paragraph that starts at the left edge and continues with an
    // indent of two columns. The entries are joined first and wrapped afterwards, so that a line
    // holds as many checks as fit.
    auto checks = pieces(tr("Checks: ", "Prüfungen: ") + text::join(entries, " · "), 0, 2);
    for (std::size_t i = 0; i < checks.size(); ++i)
        lines.push_back(style(TextStyle::dim, (i == 0 ? "" : "  ") + checks[i]));
    return text::join(lines, "\n");
}

} // namespace DoctorCheck

// Adds the doctor group with "check" as its default, so a plain `brindlewick doctor` runs the
// checks. Both commands only declare their options here; the work starts when the parser calls the
// callback.
void registerDoctorCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group =
        commandLine.addGroup(root, "doctor",
                             tr("Check the health of the package managers themselves and fix what was found.",
                                "Den Zustand der Paketmanager selbst prüfen und Gefundenes beheben."),
                             "check");

    // The parser fills this struct and the callback reads it after this function has returned. The
    // shared pointer inside the callback keeps it alive and at one address, which a local variable
    // could not do.
    auto check = std::make_shared<CheckOptions>();
    cli::App* checkCommand =
        commandLine.addCommand(*group, "check",
                               tr("Check the health of the package managers themselves and suggest fixes.",
                                  "Den Zustand der Paketmanager selbst prüfen und Lösungen vorschlagen."),
                               [&commandLine, check] { runCheck(commandLine.context(), *check); });
    checkCommand->footer(checkDiscussion());
    addManagerOption(
        *checkCommand, check->managers,
        tr("Only checks for this manager (repeatable).", "Nur Prüfungen für diesen Manager (mehrfach möglich)."));
    check->output.declare(*checkCommand);

    auto fix = std::make_shared<FixOptions>();
    cli::App* fixCommand = commandLine.addCommand(
        *group, "fix",
        tr("Run the commands of a step suggested by `brindlewick doctor` – no Terminal window needed.",
           "Die Befehle eines von `brindlewick doctor` vorgeschlagenen Schritts ausführen – ohne eigenes "
           "Terminalfenster."),
        [&commandLine, fix] { runFix(commandLine.context(), *fix); });
    fixCommand->footer(fixDiscussion());
    fixCommand
        ->add_option(
            "finding", fix->finding,
            tr("Finding ID (see `brindlewick doctor --json`).", "Fund-ID (siehe `brindlewick doctor --json`)."))
        ->required();
    // Kept so that runFix can ask whether --step was given at all. The assignment happens at
    // registration, before a callback can run.
    fix->stepOption =
        fixCommand->add_option("--step", fix->step, tr("Step number, starting at 1.", "Nummer des Schritts, ab 1."));
    // The restriction applies to the new check itself. If the finding belongs to a manager that is
    // left out, it may be absent from the report, and runFix then answers that it was not found.
    addManagerOption(*fixCommand, fix->managers,
                     tr("Only check this manager again (faster).", "Nur diesen Manager erneut prüfen (schneller)."));
    fixCommand->add_flag("--dry-run", fix->dryRun, texts::onlyShowWhatWouldRun());
    fix->action.declare(*fixCommand);
}

} // namespace brindlewick
