/*
 * Finds commands, PATH entries and packages that get in each other's way, shows them with numbered
 * fixes, applies chosen fixes and undoes the last shell-file change. Listing and fixing both build
 * a fresh report from a scan and a login shell; a terminal listing also records its fixes, so that
 * a number typed later can be traced to what was shown. Fixing resolves every argument first,
 * previews the changes, asks, runs commands and edits shell files last. Fixing for real and
 * undoing hold the action lock from before their first read until they are done.
 */
#include "cli/ConflictsCommands.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "core/config/ConfigFolder.hpp"
#include "core/util/ShellQuote.hpp"
#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionExecutor.hpp"
#include "core/actions/StepCommands.hpp"
#include "core/conflicts/ConflictService.hpp"
#include "core/conflicts/LoginShellPath.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/conflicts/ShownFixList.hpp"
#include "core/output/TextStyle.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

using Fix = ConflictReport::Fix;
using FixKind = ConflictReport::Fix::Kind;

// The home folder without trailing slashes, so that paths can be built on it and compared with it:
// "/Users/me/" gives "/Users/me". A lone "/" is kept, as the size check stops before the text
// becomes empty.
std::string homeOf(const Context& context) {
    std::string home = context.homeDirectory.string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

// Check, apply and undo each build their editor here, so all of them work with the same
// configuration folder, and a change recorded by one run can be found by a later undo.
ShellFileEditor editorFor(const Context& context) {
    return ShellFileEditor(ConfigFolder::resolve(context), homeOf(context), context.now);
}

// The report of this run: the scan of all managers beside the login shell. `scanned` receives the scan.
ConflictReport buildReport(const Context& context, ScanReport& scanned) {
    const ActionScanners& scanners = ActionContext::scanners();
    // Checked before the login shell is started or any manager is asked, so a run without a
    // scanner fails at once.
    if (!scanners.scan) throw CLIError(texts::noScannerAvailable());
    std::string home = homeOf(context);
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    ProcessRunner runner(locator, std::chrono::seconds(120));
    LoginShellPath::Request request = LoginShellPath::request(context);
    ConflictService::ReportSources sources;
    // The sources are callbacks that the report service calls. This one also copies the scan to
    // the caller, who needs the state of each manager, not just the findings. It captures locals
    // by reference, which holds because report() is called in this same scope.
    sources.scan = [&] {
        scanned = scanners.scan(context, std::nullopt, false);
        return scanned;
    };
    // Runner and request are captured by reference too, so both must stay declared ahead of the
    // report() call.
    sources.loginShell = [&] { return LoginShellPath::read(runner, request); };
    sources.shellFiles = [home] { return ConflictService::shellFiles(home); };
    sources.home = home;
    sources.configDirectory = ConfigFolder::resolve(context);
    sources.now = context.now;
    ConflictReport report = ConflictService::report(sources);
    // A stop may have cut the scan or the shell read short. The half-finished report is dropped
    // here rather than shown or acted on; the exit code is that of the stop, or 1 if it has none.
    if (context.stopRequested()) throw ExitCodeError(context.stop->exitCode().value_or(1));
    // Comes after the stop check, so that an interrupted scan is not kept as the state before the
    // action.
    ActionContext::shared().setBeforeIfAbsent(scanned);
    return report;
}

// Wraps buildReport with progress for a person. The spinner appears only when stderr is a terminal
// and the output is not JSON; otherwise the optional stays empty and both stop calls are passed
// over.
ConflictReport reportWithSpinner(const Context& context, bool json, const std::string& message) {
    std::optional<Spinner> spinner;
    if (!json && Terminal(context).stderrIsTTY()) {
        spinner.emplace(context);
        spinner->show(message);
    }
    ConflictReport report;
    ScanReport scanned;
    try {
        report = buildReport(context, scanned);
    } catch (...) {
        // Stopped before the exception travels on, so that the error message is not written into a
        // running spinner.
        if (spinner) spinner->stop();
        throw;
    }
    // Must come before the scan problems are printed, for the same reason as in the error path.
    if (spinner) spinner->stop();
    // Managers whose scan failed are named: their packages are missing from the duplicates.
    for (const auto& status : scanned.managers) Console::scanProblem(context, status, false);
    return report;
}

// ---- list ----

struct ListOptions {
    bool all = false;
    OutputOptions output;
};

// For a terminal, the order is report, record, print. The report passed to ShownFixList is the one
// rendered below, so the recorded positions match the printed numbers.
void runList(Context& context, const ListOptions& options) {
    ConflictReport report =
        reportWithSpinner(context, options.output.json, tr("Reading PATH and scanning…", "Lese PATH und scanne…"));
    // JSON is read by a program, which names fixes by their IDs: it records nothing, so it never changes
    // what a number means in a terminal.
    if (options.output.json) {
        options.output.printJSON(context, report);
        return;
    }
    // A fix number typed in this terminal session then means what this list shows.
    try {
        // A failure here costs only the numbers: it becomes a warning, and the list is still
        // printed, with the IDs usable as before.
        ShownFixList::remember(ConfigFolder::resolve(context), context.terminal.session, report.fixes);
    } catch (const std::exception& error) {
        Console::warning(context, error.what() + tr(" – fix numbers cannot be used; use the fixes' IDs.",
                                                    " – Nummern von Korrekturen gehen nicht; die IDs verwenden."));
    }
    Terminal terminal(context);
    context.output() << ConflictsText::render(report, options.all, terminal.colorsEnabled(), terminal.colorDepth())
                     << "\n"
                     << std::flush;
}

// ---- fix ----

// The fix with that ID in the current list, or nothing.
const Fix* fixWithID(const ConflictReport& report, const std::string& id) {
    // The pointer leads into the report's own list. It stays valid only while that report lives
    // and its fixes are not changed.
    for (const auto& fix : report.fixes)
        if (fix.id == id) return &fix;
    return nullptr;
}

// The number an argument gives (counted from 1; no fix ID is a bare number), or nothing.
std::optional<std::size_t> fixNumber(const std::string& argument) {
    // The first character decides: an argument such as "dedupe-path" is no number at all, and
    // neither is one with a sign.
    if (argument.empty() || argument.front() < '0' || argument.front() > '9') return std::nullopt;
    // Zero is let through here and turned down by the caller's range check, which treats it like a
    // number beyond the end of the list.
    return numbers::decimalIn<std::size_t>(argument, 0, 999999999);
}

// The fixes the arguments name. A number means the fix the list last shown in this terminal session showed
// under it: that fix is taken when it is still suggested and would still change the same, never the fix that
// moved into its place, nor the fix of a list another terminal (or a program's JSON) got. A number this session
// was shown no list for is refused, naming that the list must be shown again. Every argument is resolved
// before anything is done; what cannot be is the one answer, naming it.
std::vector<const Fix*> requestedFixes(const Context& context, const ConflictReport& report,
                                       const std::vector<std::string>& arguments) {
    // Each argument ends up in exactly one of five lists: usable, not found, no longer suggested,
    // changed, or a number without a list. Repeats are kept; runFix drops them.
    std::vector<const Fix*> requested;
    std::vector<std::string> missing;
    std::vector<std::string> gone;
    std::vector<std::string> changed;
    std::vector<std::string> unlisted;
    // Two layers of optional: the outer one is empty until the record has been read, the inner one
    // is empty when this session was shown no list. The record is thus read at most once, and only
    // if a number was given.
    std::optional<std::optional<std::vector<Fix>>> shown;
    for (const auto& argument : arguments) {
        // IDs are tried first and need no record, so they also work in a terminal that never
        // showed the list.
        if (const Fix* fix = fixWithID(report, argument)) {
            requested.push_back(fix);
            continue;
        }
        std::optional<std::size_t> position = fixNumber(argument);
        if (position && !shown) shown = ShownFixList::recall(ConfigFolder::resolve(context), context.terminal.session);
        // The inner optional must be tested before the range check below, which reads the size of
        // the list inside it.
        if (position && !*shown) {
            unlisted.push_back(argument);
            continue;
        }
        // Catches unknown IDs as well as numbers outside the shown list. With five fixes shown, 0
        // and 6 both end here.
        if (!position || *position < 1 || *position > (*shown)->size()) {
            missing.push_back(argument);
            continue;
        }
        // Numbers count from 1, so argument 3 is element 2 of the recorded list. That fix only
        // supplies the ID; the fix to carry out is looked up in the current report, which may hold
        // it at another position.
        const Fix& seen = (**shown)[*position - 1];
        const Fix* now = fixWithID(report, seen.id);
        // Names both the typed number and the recorded ID, as in "3 (dedupe-path)", because the
        // number alone says little once the list has changed.
        std::string named = argument + " (" + text::forTerminal(seen.id) + ")";
        if (!now)
            gone.push_back(named);
        else if (!ShownFixList::sameChange(seen, *now))
            changed.push_back(named);
        else
            requested.push_back(now);
    }
    // Reported ahead of the other problems: without a shown list, the remedy is to show it again,
    // whatever else is wrong.
    if (!unlisted.empty()) {
        std::string numbers = text::join(unlisted, ", ");
        bool one = unlisted.size() == 1;
        throw CLIError(
            tr((one ? "Fix number " + numbers + " refers" : "Fix numbers " + numbers + " refer") +
                   " to no list shown in this terminal. Nothing was done – run `brindlewick conflicts` to show the "
                   "list again.",
               (one ? "Die Korrekturnummer " + numbers + " gehört" : "Die Korrekturnummern " + numbers + " gehören") +
                   " zu keiner Liste, die in diesem Terminal gezeigt wurde. Nichts wurde getan – `brindlewick "
                   "conflicts` zeigt die Liste erneut."));
    }
    MissingTargets::require(missing, {"{} was not found (any more) – run `brindlewick conflicts`.",
                                      "{} wurde nicht (mehr) gefunden – `brindlewick conflicts` ausführen.",
                                      "{} were not found (any more) – run `brindlewick conflicts`.",
                                      "{} wurden nicht (mehr) gefunden – `brindlewick conflicts` ausführen."});
    // Reached with usable fixes for all arguments, or with some that are gone or changed. In the
    // second case even the usable ones are not returned, so nothing is applied in part.
    if (gone.empty() && changed.empty()) return requested;
    std::vector<std::string> english;
    std::vector<std::string> german;
    // One clause per kind of change: the fixes named, in the singular or the plural.
    struct Clause {
        // Refers to the `gone` or `changed` list above, which outlives the loop over the clauses;
        // nothing is copied.
        const std::vector<std::string>& fixes;
        const char* oneEnglish;
        const char* severalEnglish;
        const char* oneGerman;
        const char* severalGerman;
    };
    for (const Clause& clause : {Clause{gone, " is no longer suggested", " are no longer suggested",
                                        " wird nicht mehr vorgeschlagen", " werden nicht mehr vorgeschlagen"},
                                 Clause{changed, " would now change something else", " would now change something else",
                                        " würde jetzt etwas anderes ändern", " würden jetzt etwas anderes ändern"}}) {
        // A kind with no fixes adds no clause, so the joined message has no empty part.
        if (clause.fixes.empty()) continue;
        bool one = clause.fixes.size() == 1;
        std::string names = text::join(clause.fixes, ", ");
        // Example: two gone fixes give "fixes 2 (a), 4 (b) are no longer suggested"; one gives
        // "fix 2 (a) is no longer suggested".
        english.push_back((one ? "fix " : "fixes ") + names + (one ? clause.oneEnglish : clause.severalEnglish));
        german.push_back((one ? "Korrektur " : "Korrekturen ") + names +
                         (one ? clause.oneGerman : clause.severalGerman));
    }
    throw CLIError(
        tr("The list of fixes has changed since it was shown: " + text::join(english, "; ") +
               ". Nothing was done – run `brindlewick conflicts` to see the list as it is now.",
           "Die Liste der Korrekturen hat sich geändert, seit sie gezeigt wurde: " + text::join(german, "; ") +
               ". Nichts wurde getan – `brindlewick conflicts` zeigt die Liste, wie sie jetzt ist."));
}

struct FixOptions {
    // As typed: IDs, or numbers from the list last shown in this terminal session. requestedFixes
    // tells them apart.
    std::vector<std::string> ids;
    bool dryRun = false;
    ActionOptions action;
};

// The phases are strictly ordered: lock, report, resolve, sort, preview, confirm, run commands,
// edit files, summary. Nothing is changed before the confirmation, and a dry run leaves after the
// preview.
void runFix(Context& context, const FixOptions& options) {
    // The user's shell files are read, changed and written under the action lock.
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::fix);
    ConflictReport report = reportWithSpinner(context, options.action.json, tr("Checking…", "Prüfe…"));
    EventPrinter printer(context, options.action.json);
    auto sink = printer.sink();
    // Shortens the many events below: it adds the time from the context and leaves the manager out
    // unless one is given.
    auto event = [&](LogEvent::Kind type, std::optional<std::string> packageId, std::string line,
                     std::optional<ManagerKind> manager = std::nullopt) {
        sink(LogEvent(type, context.now(), manager, std::move(packageId), std::move(line)));
    };
    ActionSummary summary;
    summary.action = ActionSummary::Action::fix;

    // Throws if a single argument cannot be used, so a mistyped ID stops the run before any step
    // is previewed or run.
    std::vector<const Fix*> requested = requestedFixes(context, report, options.ids);

    // Shell edits and commands are kept apart because they run in different ways: edits one by one
    // through the editor, commands together as a plan.
    std::vector<Fix> shellFixes;
    std::vector<PlannedCommand> planned;
    // A fix asked for twice (also once by its ID and once by its number) is acted on once.
    std::set<std::string> seen;
    for (const Fix* found : requested) {
        // insert reports whether the ID was new. If number 2 is "dedupe-path", then `fix 2
        // dedupe-path` passes once and the second mention is skipped.
        if (!seen.insert(found->id).second) continue;
        const Fix& fix = *found;
        // Three ways to go: edits of shell files, manual fixes whose commands can run as they are,
        // and the rest (uninstall, link and manual fixes that are not runnable), for which only
        // the command is shown.
        if (fix.kind == FixKind::commentLine || fix.kind == FixKind::appendToShell) {
            shellFixes.push_back(fix);
        } else if (fix.kind == FixKind::manual && fix.runnable) {
            // One fix may give several commands. They are added at the end in the order of the
            // plan, so fixes are carried out in the order they were asked for.
            auto commands = StepCommands::plan(ShellLine::fromCatalogue(fix.commands), fix.id, std::nullopt);
            planned.insert(planned.end(), commands.begin(), commands.end());
        } else {
            event(LogEvent::Kind::warning, fix.id, fix.title + ": " + ConflictsText::howTo(fix));
            // Counted as skipped, not failed: the user got the command to run, and the other fixes
            // still go ahead.
            summary.skipped.push_back(
                {fix.id, tr("not automatic – see the command above", "nicht automatisch – siehe Befehl oben"),
                 std::nullopt});
        }
    }

    // The preview is sent for dry and real runs alike, so the user sees each change before being
    // asked.
    for (const auto& fix : shellFixes) {
        event(LogEvent::Kind::progress, fix.id, fix.title);
        // Without a file there is no place to show, so the title is the whole preview.
        if (!fix.file) continue;
        // Shows a commented-out line as a small diff, the old text marked "-" and the new one "+",
        // both led by file and line number such as "~/.zshrc:12". A fix that lacks the line or its
        // text falls through to the append form, if it has a text to append.
        if (fix.kind == FixKind::commentLine && fix.line && fix.lineText) {
            std::string place = *fix.file + ":" + std::to_string(*fix.line);
            event(LogEvent::Kind::standardOutput, fix.id, place + "  - " + *fix.lineText);
            event(LogEvent::Kind::standardOutput, fix.id, place + "  + # [Brindlewick] " + *fix.lineText);
        } else if (fix.text) {
            event(LogEvent::Kind::standardOutput, fix.id,
                  tr("append to " + *fix.file + ": " + *fix.text, "an " + *fix.file + " anhängen: " + *fix.text));
        }
    }
    for (const auto& command : planned) {
        std::optional<std::string> id;
        // An event can carry one ID only, so the first stands for the command; a command without
        // IDs is sent without one.
        if (!command.packageIDs.empty()) id = command.packageIDs.front();
        event(LogEvent::Kind::progress, id, "$ " + command.commandLine(), command.manager);
    }

    if (options.dryRun) {
        // Shell fixes come first in the summary here, although a real run carries out the commands
        // before them.
        std::vector<std::string> ids;
        for (const auto& fix : shellFixes) ids.push_back(fix.id);
        for (const auto& command : planned) ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
        // One entry per fix and per package of each command line, repeats included.
        addDryRunEntries(summary, ids, false);
        printer.finish(summary);
        return;
    }
    // Everything asked for was shown as a command only. The summary with the skipped fixes ends
    // the run, and no question is asked about zero changes.
    if (shellFixes.empty() && planned.empty()) {
        printer.finish(summary);
        return;
    }
    // A shell-file change that undo could not find is not made, and neither is the rest of the run.
    if (!shellFixes.empty()) try {
            // Tested before the question and before any command runs. Found out later, a bad
            // record would stop the run with the commands already carried out but the shell files
            // unchanged.
            editorFor(context).checkRecord();
        } catch (const ShellEditError& error) {
            refuseAction(context, options.action.json, ActionSummary::Action::fix, error.message());
        }

    std::string question;
    if (!planned.empty()) {
        // A set, because several commands can belong to one ID: two shell fixes plus three
        // commands sharing one ID are announced as 3, not 5.
        std::set<std::string> ids;
        for (const auto& command : planned) ids.insert(command.packageIDs.begin(), command.packageIDs.end());
        std::string n = std::to_string(shellFixes.size() + ids.size());
        question = tr("Apply " + n + " fix(es)? Commands with sudo ask for your password.",
                      n + " Lösung(en) anwenden? Befehle mit sudo fragen nach dem Passwort.");
    } else {
        // Without commands, each shell fix counts as one line, and the question promises a backup
        // instead of warning of a password.
        std::string n = std::to_string(shellFixes.size());
        question = tr("Change " + n + " shell file line(s)? A backup is made first.",
                      n + " Zeile(n) in Shell-Dateien ändern? Vorher wird gesichert.");
    }
    switch (confirmAction(context, options.action, {}, question)) {
    case Confirmation::confirmed:
        break;
    // A "no" ends the run quietly: no command has run and no file has been touched at this point.
    case Confirmation::declined:
        return;
    case Confirmation::unavailable:
        confirmationRequired(context, options.action.json, ActionSummary::Action::fix);
    }

    // Commands go before the shell edits, since they can be cancelled at the password dialog; the
    // shell files are then still as they were. Their results are gathered in the same summary.
    if (!planned.empty()) {
        runPlanStep(context, actionExecutor(context), planned, sink, summary);
    }

    // After a cancelled run (the password dialog, Ctrl-C) nothing more is changed.
    if (summary.cancelled || context.stopRequested()) {
        // Each held-back edit is listed as skipped, so the summary still accounts for all fixes
        // asked for.
        for (const auto& fix : shellFixes) summary.skipped.push_back({fix.id, texts::notRunCancelled(), std::nullopt});
    } else {
        ShellFileEditor editor = editorFor(context);
        for (const auto& fix : shellFixes) {
            // The try is inside the loop: an edit that fails, for example because the file cannot
            // be written, is marked as failed and the next one is still tried.
            try {
                auto edit = editor.apply(fix);
                // Sent only after apply has returned, since the path of the backup is known only
                // then.
                event(LogEvent::Kind::progress, fix.id,
                      tr("Done – backup: " + edit.backup, "Erledigt – Sicherung: " + edit.backup));
                summary.succeeded.push_back(fix.id);
            } catch (const std::exception& error) {
                event(LogEvent::Kind::warning, fix.id, error.what());
                summary.failed.push_back(fix.id);
            }
        }
    }
    // One hint for the whole run, after all changes. It needs at least one success; a run in which
    // everything failed or was skipped does not show it.
    if (!summary.succeeded.empty())
        event(LogEvent::Kind::progress, std::nullopt,
              tr("Open a new Terminal window for the change to take effect.",
                 "Ein neues Terminalfenster öffnen, damit die Änderung wirkt."));
    printer.finish(summary);
}

// ---- undo ----

void runUndo(Context& context, const ActionOptions& options) {
    // The same lock as for fixing, taken before the record of edits is read, so that an undo and a
    // fix cannot work on the files at the same time.
    holdActionLock(context, options.json, ActionSummary::Action::undo);
    EventPrinter printer(context, options.json);
    auto sink = printer.sink();
    ActionSummary summary;
    summary.action = ActionSummary::Action::undo;
    try {
        // Takes back one edit per call, the last one. The returned edit supplies the file, the
        // title and the fix ID for the message, so the user sees what was undone.
        auto edit = editorFor(context).undoLast();
        sink(LogEvent(LogEvent::Kind::progress, context.now(), std::nullopt, edit.fixId,
                      tr("Restored " + edit.file + " (undid: " + edit.title + ")",
                         edit.file + " wiederhergestellt (rückgängig: " + edit.title + ")")));
        summary.succeeded.push_back(edit.fixId);
    } catch (const std::exception& error) {
        sink(LogEvent(LogEvent::Kind::warning, context.now(), std::nullopt, std::nullopt, error.what()));
        // When undoLast throws there is no edit and so no fix ID; the word "undo" fills the place,
        // so that the summary still counts one failure.
        summary.failed.push_back("undo");
    }
    printer.finish(summary);
}

// Help text below the options of `list`. The example commands are added after tr(), as they are
// the same in both languages.
std::string listDiscussion() {
    // Put into the English and the German text alike, so the help uses the same name for that
    // Python as the conflict service does.
    std::string label = ConflictService::pythonLabel;
    return tr("Reads PATH from a fresh login shell (what a new Terminal window uses) and lists, per command, "
              "which "
              "copy runs and which ones are hidden – e.g. python3 from Homebrew vs. " +
                  label +
                  ". Also shows PATH entries that are repeated, missing or not folders, with the shell file "
                  "that "
                  "adds them, and software installed through several package managers. Nothing found in PATH "
                  "is "
                  "run.\n"
                  "Commands that only replace a macOS one (Homebrew openssl over /usr/bin/openssl) are shown "
                  "with "
                  "--all.\n\n"
                  "Each finding comes with numbered steps (recommended first); apply one with\n"
                  "`brindlewick conflicts fix <id>` and undo shell-file changes with `brindlewick conflicts "
                  "undo`.\n\n"
                  "Examples:\n",
              "Liest den PATH aus einer frischen Login-Shell (wie ein neues Terminalfenster) und listet je "
              "Befehl, "
              "welche Kopie läuft und welche verdeckt sind – z. B. python3 von Homebrew gegen " +
                  label +
                  ". Zeigt außerdem PATH-Einträge, die doppelt, nicht vorhanden oder keine Ordner sind, samt "
                  "der "
                  "Shell-Datei, die sie hinzufügt, und Software, die über mehrere Paketmanager installiert "
                  "ist. "
                  "Nichts aus dem PATH wird ausgeführt.\n"
                  "Befehle, die nur einen macOS-Befehl ersetzen (Homebrew-openssl statt /usr/bin/openssl), "
                  "zeigt "
                  "--all.\n\n"
                  "Zu jedem Fund gibt es nummerierte Schritte (empfohlene zuerst); einen anwenden mit\n"
                  "`brindlewick conflicts fix <id>`, Änderungen an Shell-Dateien rückgängig mit `brindlewick "
                  "conflicts undo`.\n\n"
                  "Beispiele:\n") +
           "  brindlewick conflicts\n"
           "  brindlewick conflicts --all --json";
}

// Help text for `fix`. It describes how runFix sorts the kinds of fixes, so a change to what is
// run and what is only printed has to be made here as well.
std::string fixDiscussion() {
    return tr("Shell-file fixes comment out exactly one line (`# [Brindlewick <date>] …`) or append a marked "
              "block; "
              "the file is backed up first and `brindlewick conflicts undo` restores it. Uninstall and link "
              "fixes "
              "print the command to run. Manual fixes run their commands (sudo lines ask for the "
              "administrator "
              "password) unless they need a decision or an editor – then they are printed.\n\n"
              "Examples:\n",
              "Lösungen für Shell-Dateien kommentieren genau eine Zeile aus (`# [Brindlewick <Datum>] …`) "
              "oder "
              "hängen einen markierten Block an; die Datei wird vorher gesichert, `brindlewick conflicts "
              "undo` "
              "stellt sie wieder her. Deinstallieren und Verlinken zeigen den passenden Befehl; manuelle "
              "Lösungen "
              "führen ihre Befehle aus (Zeilen mit sudo fragen nach dem Administrator-Passwort), außer sie "
              "brauchen "
              "eine Entscheidung oder einen Editor – dann werden sie angezeigt.\n\n"
              "Beispiele:\n") +
           "  brindlewick conflicts fix comment:~/.zshrc:12 --dry-run\n"
           "  brindlewick conflicts fix dedupe-path --yes";
}

} // namespace

namespace ConflictsText {

// The one line that tells the user how to carry out a fix. It is used in the rendered list and in
// runFix's warning for fixes that are not automatic, so both give the same advice.
std::string howTo(const Fix& fix) {
    switch (fix.kind) {
    case FixKind::uninstall:
        // Quoted where needed, so the line can be pasted into a shell. A fix without a package ID
        // gives an empty argument instead of throwing.
        return "brindlewick uninstall " + shellQuoteIfNeeded(fix.packageId.value_or(""));
    case FixKind::link:
        return "brindlewick link " + shellQuoteIfNeeded(fix.packageId.value_or(""));
    case FixKind::manual:
        // These commands need a decision or an editor, so they are shown themselves. A runnable
        // manual fix leaves the switch and gets the `conflicts fix` line, like the shell edits.
        if (!fix.runnable) return text::join(fix.commands, "  ·  ");
        break;
    case FixKind::commentLine:
    case FixKind::appendToShell:
        break;
    }
    return "brindlewick conflicts fix " + shellQuoteIfNeeded(fix.id);
}

// Builds the text from the report alone, in fixed order: commands, PATH, duplicates, fixes, last
// edit. Texts from the report go through text::forTerminal before they are styled; done the other
// way round, the color codes themselves would be treated as text to clean.
std::string render(const ConflictReport& report, bool all, bool colors, Terminal::ColorDepth depth) {
    auto style = [&](TextStyle s, const std::string& text) { return TextStyles::apply(s, text, colors, depth); };
    auto heading = [&](const std::string& text) { return TextStyles::heading(text, colors, depth); };
    using ConflictKind = ConflictReport::CommandConflict::Kind;
    // Pointers into the report, so its order is kept within both groups. Every kind other than
    // `installations` lands in the overrides.
    std::vector<const ConflictReport::CommandConflict*> installations, overrides;
    for (const auto& conflict : report.conflicts)
        (conflict.kind == ConflictKind::installations ? installations : overrides).push_back(&conflict);

    std::vector<std::string> lines;
    lines.push_back(heading(tr("Commands installed several times", "Mehrfach installierte Befehle")));
    for (const auto* conflict : installations) {
        lines.push_back("  " + style(TextStyle::bold, text::forTerminal(conflict->command)) +
                        style(TextStyle::dim, "  → ") +
                        style(TextStyle::green, text::forTerminal(conflict->winner.owner)) +
                        style(TextStyle::dim, "  " + text::forTerminal(conflict->winner.path)));
        for (const auto& copy : conflict->shadowed)
            lines.push_back(style(TextStyle::dim, "      " + tr("hidden: ", "verdeckt: ") +
                                                      text::forTerminal(copy.owner) + "  " +
                                                      text::forTerminal(copy.path)));
    }
    // Looks at real multiple installations only; the line can appear although overrides are listed
    // right below.
    if (installations.empty()) lines.push_back(style(TextStyle::green, tr("✓ none", "✓ keine")));

    // The whole section, blank line included, is left out when there is nothing to report, unlike
    // the sections that print a "none" line.
    if (!overrides.empty()) {
        lines.push_back("");
        if (all) {
            lines.push_back(
                heading(tr("Commands that replace a macOS command", "Befehle, die einen macOS-Befehl ersetzen")));
            for (const auto* conflict : overrides) {
                std::vector<std::string> paths;
                for (const auto& copy : conflict->shadowed) paths.push_back(text::forTerminal(copy.path));
                lines.push_back("  " + text::forTerminal(conflict->command) + "  → " +
                                text::forTerminal(conflict->winner.owner) +
                                style(TextStyle::dim, "  (" + text::join(paths, ", ") + ")"));
            }
        } else {
            std::vector<std::string> names;
            // At most six names are shown. With nine overrides, the line gives the count 9, the
            // first six names and " …"; with exactly six there is no ellipsis.
            for (std::size_t i = 0; i < overrides.size() && i < 6; ++i)
                names.push_back(text::forTerminal(overrides[i]->command));
            std::string list = text::join(names, ", ") + (overrides.size() >= 7 ? " …" : "");
            std::string n = std::to_string(overrides.size());
            lines.push_back(style(TextStyle::dim,
                                  tr(n + " commands replace a macOS command (" + list + ") – show with --all",
                                     n + " Befehle ersetzen einen macOS-Befehl (" + list + ") – anzeigen mit --all")));
        }
    }

    lines.push_back("");
    std::string shell = text::forTerminal(report.shell);
    // Tells whether the entries are those of a new Terminal window. Any source other than
    // "loginShell" means the PATH came from this process's environment and may differ from it.
    std::string note =
        report.pathSource == "loginShell"
            ? tr("  (from a new " + shell + " login shell)", "  (aus einer neuen " + shell + "-Login-Shell)")
            : tr("  (from the environment – the login shell could not be asked)",
                 "  (aus der Umgebung – die Login-Shell war nicht abfragbar)");
    lines.push_back(heading("PATH" + style(TextStyle::dim, note)));
    std::size_t macOSMissing = 0;
    bool shown = false;
    for (const auto& entry : report.path) {
        // Counts system entries that are absent or not folders. It stands before the isActionable
        // check because entries skipped there must still be counted, and it leaves out repeated
        // ones.
        if (!entry.duplicateOf && entry.isSystem && (!entry.exists || !entry.isDirectory)) ++macOSMissing;
        if (!entry.isActionable()) continue;
        shown = true;
        // The order of the tests matters: a repeated entry is reported as repeated even if its
        // folder is missing too. What is left after the first two tests exists but is no folder.
        std::string problem = entry.duplicateOf
                                  ? tr("repeated (same as entry " + std::to_string(*entry.duplicateOf) + ")",
                                       "doppelt (wie Eintrag " + std::to_string(*entry.duplicateOf) + ")")
                              : !entry.exists ? texts::doesNotExist()
                                              : texts::isAFileNotAFolder();
        std::vector<std::string> places;
        for (const auto& place : entry.definedIn) places.push_back(text::forTerminal(place));
        // The shell files that add the entry are the most useful answer; only without them does it
        // fall back to macOS, then to "unknown".
        std::string source = !places.empty()  ? text::join(places, ", ")
                             : entry.isSystem ? std::string("macOS")
                                              : tr("source unknown", "Herkunft unbekannt");
        // Uses the entry's own position in PATH rather than a running count, so the numbers may
        // have gaps, and "same as entry 3" can be matched to the real order.
        lines.push_back("  " + std::to_string(entry.position) + ". " + text::forTerminal(entry.directory) +
                        style(TextStyle::yellow, "  " + problem) + style(TextStyle::dim, "  ← " + source));
    }
    // Refers to the entries listed above, so it can appear together with the note on missing macOS
    // entries below.
    if (!shown) lines.push_back(style(TextStyle::green, tr("✓ no problems", "✓ keine Probleme")));
    if (macOSMissing > 0) {
        std::string n = std::to_string(macOSMissing);
        lines.push_back(
            style(TextStyle::dim, tr("  (" + n + " missing entries added by macOS itself are normal and not listed)",
                                     "  (" + n +
                                         " fehlende Einträge, die macOS selbst hinzufügt, sind normal und "
                                         "nicht aufgeführt)")));
    }

    lines.push_back("");
    lines.push_back(heading(tr("Same name in several package managers", "Gleicher Name in mehreren Paketmanagern")));
    for (const auto& duplicate : report.duplicates) {
        std::vector<std::string> members;
        for (const auto& member : duplicate.members)
            members.push_back(text::forTerminal(member.packageId) + " " + text::forTerminal(member.version));
        lines.push_back("  " + text::forTerminal(duplicate.name) + ": " + text::join(members, " · "));
    }
    if (report.duplicates.empty()) lines.push_back(style(TextStyle::green, tr("✓ none", "✓ keine")));

    if (!report.fixes.empty()) {
        lines.push_back("");
        lines.push_back(heading(tr("How to fix it", "So behebst du es")));
        // The printed number is the index plus 1, the same counting requestedFixes undoes with `-
        // 1`. Sorting or filtering the fixes only here would make typed numbers point at other
        // fixes.
        for (std::size_t i = 0; i < report.fixes.size(); ++i) {
            const Fix& fix = report.fixes[i];
            std::string recommended =
                fix.recommended ? style(TextStyle::green, tr("recommended", "empfohlen")) + " " : std::string();
            lines.push_back("  " + std::to_string(i + 1) + ". " + recommended + text::forTerminal(fix.title));
            lines.push_back(style(TextStyle::dim, "     " + text::forTerminal(fix.detail)));
            lines.push_back(style(TextStyle::dim, "     " + text::forTerminal(howTo(fix))));
        }
    }
    if (!report.edits.empty()) {
        lines.push_back("");
        // The newest edit is the last in the list, and only that one is named, because `undo`
        // takes back one edit at a time.
        const std::string title = text::forTerminal(report.edits.back().title);
        lines.push_back(
            style(TextStyle::dim,
                  tr("Last change by Brindlewick: " + title + " – undo with: brindlewick conflicts undo",
                     "Letzte Änderung durch Brindlewick: " + title + " – rückgängig mit: brindlewick conflicts undo")));
    }
    // No line break at the end; runList adds it.
    return text::join(lines, "\n");
}

} // namespace ConflictsText

// Declares the group and its three commands. With "list" as the group's default, a plain
// `brindlewick conflicts` shows the list.
void registerConflictsCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(root, "conflicts",
                                           tr("Find and fix commands that exist several times in PATH, PATH "
                                              "problems and duplicate installations.",
                                              "Mehrfach vorhandene Befehle im PATH, PATH-Probleme und "
                                              "doppelte Installationen finden und beheben."),
                                           "list");

    // Shared ownership, because the options are filled during parsing and read when the command
    // runs, both after this function has returned. The callback's copy of the pointer keeps them
    // alive; the command line itself is captured by reference and must outlive its commands.
    auto list = std::make_shared<ListOptions>();
    cli::App* listCommand = commandLine.addCommand(
        *group, "list",
        tr("Find commands that exist several times in PATH, PATH problems and duplicate installations.",
           "Mehrfach vorhandene Befehle im PATH, PATH-Probleme und doppelte Installationen finden."),
        [&commandLine, list] { runList(commandLine.context(), *list); });
    listCommand->footer(listDiscussion());
    listCommand->add_flag("--all", list->all,
                          tr("Also list commands that only replace a macOS command.",
                             "Auch Befehle zeigen, die nur einen macOS-Befehl ersetzen."));
    list->output.declare(*listCommand);

    auto fix = std::make_shared<FixOptions>();
    cli::App* fixCommand =
        commandLine.addCommand(*group, "fix",
                               tr("Apply suggested fixes by ID (see `brindlewick conflicts`).",
                                  "Vorgeschlagene Lösungen per ID anwenden (siehe `brindlewick conflicts`)."),
                               [&commandLine, fix] { runFix(commandLine.context(), *fix); });
    fixCommand->footer(fixDiscussion());
    // At least one ID or number is required, so runFix is not started with an empty request. There
    // is no way to say "all fixes" by leaving the list out.
    fixCommand
        ->add_option("ids", fix->ids,
                     tr("Fix IDs, or their numbers in the list of `brindlewick conflicts`.",
                        "Lösungs-IDs oder ihre Nummern in der Liste von `brindlewick conflicts`."))
        ->required();
    fixCommand->add_flag("--dry-run", fix->dryRun,
                         tr("Only show what would change.", "Nur zeigen, was sich ändern würde."));
    fix->action.declare(*fixCommand);

    // `undo` takes no ID and has only the common action options, so ActionOptions is used directly
    // without a struct of its own.
    auto undo = std::make_shared<ActionOptions>();
    cli::App* undoCommand =
        commandLine.addCommand(*group, "undo",
                               tr("Undo the last shell-file change made by `conflicts fix`.",
                                  "Die letzte Änderung von `conflicts fix` an einer Shell-Datei rückgängig machen."),
                               [&commandLine, undo] { runUndo(commandLine.context(), *undo); });
    undo->declare(*undoCommand);
}

} // namespace brindlewick
