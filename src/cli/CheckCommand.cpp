/*
 * Runs one update check from start to finish and reports it. Optional automatic updates come
 * first, then the scan with an optional audit, the comparison with the stored result, the
 * notification, the saving of the new result and finally the output. That order carries meaning:
 * the scan sees what the updates changed, the result is saved only once it is known whether the
 * notification appeared, and the text report can mention the notification because it is rendered
 * last. A CheckResult carries everything between these steps.
 */
#include "cli/CheckCommand.hpp"

#include <chrono>
#include <memory>
#include <optional>

#include "cli/AutoUpdater.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/Spinner.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/audit/AuditService.hpp"
#include "core/background/BackgroundAgent.hpp"
#include "core/background/Notifier.hpp"
#include "core/background/UpdateCheck.hpp"
#include "core/config/PinStore.hpp"
#include "core/output/LocalDates.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Used here only in help texts; changing it does not change where an audit sends its requests.
constexpr const char* osvAddress = "https://osv.dev";
// Limits the lines printed, not the result: the JSON document and the stored file are given the
// full list.
constexpr std::size_t listedUpdates = 25;

struct CheckOptions {
    bool audit = false;
    bool notify = false;
    bool autoUpdate = false;
    // In seconds. The help shows its default from a separate string in registerCheckCommand, so
    // the two have to be changed together.
    int timeout = 180;
    OutputOptions output;
};

// Builds the text form without a final line feed, which the caller adds. It reads result.notified,
// so it has to be called after the notification was tried.
std::string render(const Context& context, const CheckResult& result) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    auto style = [&](TextStyle textStyle, const std::string& text) {
        return TextStyles::apply(textStyle, text, colors, depth);
    };
    std::vector<std::string> lines;
    lines.push_back(style(TextStyle::bold, LocalDates::moment(result.checkedAt, context.environment) + "  " +
                                               CheckText::summary(result)));
    for (std::size_t i = 0; i < result.newUpdates.size() && i < listedUpdates; ++i) {
        const auto& update = result.newUpdates[i];
        lines.push_back("  " + style(TextStyle::yellow, "\xE2\x86\x91") + " " + text::forTerminal(update.packageId) +
                        "  " + text::forTerminal(update.installedVersion) + " \xE2\x86\x92 " +
                        text::forTerminal(update.latestVersion));
    }
    // With 30 new updates, 25 are listed and this line says "and 5 more"; with exactly 25 it does
    // not appear.
    if (result.newUpdates.size() > listedUpdates) {
        std::string more = std::to_string(result.newUpdates.size() - listedUpdates);
        lines.push_back(
            style(TextStyle::dim,
                  tr("  \xE2\x80\xA6 and " + more + " more \xE2\x80\x93 see brindlewick scan --outdated-only",
                     "  \xE2\x80\xA6 und " + more + " weitere \xE2\x80\x93 siehe brindlewick scan --outdated-only")));
    }
    // Newly vulnerable packages are not cut to a limit as the updates are: each one gets its line
    // with the severity and its vulnerability IDs.
    for (const auto& entry : result.newVulnerable) {
        std::vector<std::string> ids;
        for (const auto& id : entry.vulnerabilityIds) ids.push_back(text::forTerminal(id));
        lines.push_back("  " + style(TextStyle::red, "\xE2\x97\x8F") + " " + text::forTerminal(entry.packageId) + " " +
                        text::forTerminal(entry.installedVersion) + "  " + AuditSeverity::displayName(entry.severity) +
                        " \xE2\x80\x93 " + text::join(ids, ", "));
    }
    if (result.notified) lines.push_back(style(TextStyle::dim, tr("Notification shown.", "Mitteilung gezeigt.")));
    return text::join(lines, "\n");
}

void runCheck(Context& context, const CheckOptions& options) {
    // Tied to --notify because that is how the background agent starts the check, and its log
    // would otherwise grow with the daily runs.
    if (options.notify) BackgroundAgent(context).trimLog(BackgroundAgent::logLimit);
    // The check runs even when the automatic updates could not: an unreadable pins file or list ends it with
    // exit code 1 afterwards.
    bool autoUpdateStopped = false;
    // Comes before the scan, so that packages updated here are already at their new version when
    // the check looks for updates. What stopped the updates is only remembered for now and becomes
    // the exit code at the very end.
    if (options.autoUpdate) {
        AutoUpdater::Outcome outcome = AutoUpdater::run(context, !options.output.json);
        if (options.notify) AutoUpdater::notify(context, outcome);
        autoUpdateStopped = outcome.stopped();
    }

    bool showProgress = !options.output.json && Terminal(context).stderrIsTTY();
    // Empty when no progress is shown, so the places that stop the spinner test it first.
    std::optional<Spinner> spinner;
    if (showProgress) {
        spinner.emplace(context);
        spinner->show(tr("Checking for updates\xE2\x80\xA6", "Suche nach Updates\xE2\x80\xA6"));
    }
    // The scanner is moved into the check below and must not be used here after that.
    SystemScanner scanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context),
                          PinStore(PinStore::defaultURL(context)), context);
    UpdateCheck check(std::move(scanner), UpdateCheck::defaultStateURL(context));
    // What is new cannot be told without the last result: a file there that cannot be read stops the check,
    // and is left as it is.
    if (auto error = check.stateError()) {
        if (spinner) spinner->stop();
        throw CLIError(StateFile::lastCheck().unreadable(check.stateURL(), *error) + ". " +
                       tr("Nothing was checked; move the file away to start afresh.",
                          "Nichts wurde geprüft; die Datei wegräumen, um neu zu beginnen."));
    }
    // The packages of the check's own scan are audited; the audit does not scan again.
    AuditService service(context, AuditService::standardScan(context));
    // Holds the service by reference, which works because the service is declared before it and
    // lives until the function ends. The service is built in either case; a null pointer instead
    // of the auditor is what tells the check to skip the audit.
    Auditor auditor = [&service](const std::vector<ManagedPackage>& packages) { return service.audit(packages); };
    CheckResult result =
        check.run(options.audit ? &auditor : nullptr, std::chrono::seconds(options.timeout), context.now);
    if (spinner) spinner->stop();
    // Has to stand before the notification and the saving. A stopped run may have seen only some
    // of the managers, and storing that would make the next check compare against an incomplete
    // result.
    endIfStopped(context);

    // A notification that was not shown leaves the stored result as it was, so that what is new now is new
    // again next time: nothing becomes known without having been shown.
    bool unshown = false;
    // The flag becomes true only if a notification was due and posting it failed. Without
    // --notify, or with nothing to notify about, it stays false and the result is saved as usual.
    if (options.notify)
        if (auto notification = UpdateCheck::notification(result)) {
            result.notified = Notifier::post(context, notification->title, notification->body);
            unshown = !result.notified;
        }
    if (!unshown) check.save(result);

    // By now notified has its final value, so both forms report it correctly. Only the text form
    // prints the errors and the managers that are not running as separate messages; the JSON form
    // hands over the result as a whole.
    if (options.output.json) {
        options.output.printJSON(context, result);
    } else {
        context.output() << render(context, result) << "\n" << std::flush;
        for (const auto& error : result.errors) Console::warning(context, error);
        for (const auto& state : result.notRunning) Console::state(context, state);
    }
    if (unshown)
        Console::warning(context, tr("The notification could not be shown; what is new is reported again next time.",
                                     "Die Mitteilung konnte nicht gezeigt werden; Neues wird beim nächsten Mal wieder "
                                     "gemeldet."));
    // Thrown last, so that the check's own result has already been stored and shown when the
    // process ends with code 1.
    if (autoUpdateStopped) throw ExitCodeError(1);
}

} // namespace

// Three updates of which one is new give "3 updates (1 new)". The second half depends on audited
// and not on the number found: an audit without findings still says so with a zero, while a check
// without an audit makes no statement about vulnerabilities.
std::string CheckText::summary(const CheckResult& result) {
    std::string n = std::to_string(result.newUpdates.size());
    std::string text =
        trCount(static_cast<long long>(result.updates.size()), "update", "updates", "Update", "Updates") +
        tr(" (" + n + " new)", " (" + n + " neu)");
    if (result.audited) {
        std::string w = std::to_string(result.newVulnerable.size());
        text +=
            " \xC2\xB7 " +
            trCount(static_cast<long long>(result.vulnerable.size()), "package with vulnerabilities",
                    "packages with vulnerabilities", "Paket mit Sicherheitslücken", "Pakete mit Sicherheitslücken") +
            tr(" (" + w + " new)", " (" + w + " neu)");
    }
    return text;
}

std::string CheckText::auditHelp() {
    return tr(std::string("Also check for known vulnerabilities (") + osvAddress + ").",
              std::string("Auch auf bekannte Sicherheitslücken prüfen (") + osvAddress + ").");
}

void registerCheckCommand(CommandLine& commandLine, cli::App& root) {
    // Shared with the callback, which reads the options after parsing, long after this function
    // has returned; the flags below write into the same object.
    auto options = std::make_shared<CheckOptions>();
    cli::App* command = commandLine.addCommand(
        root, "check",
        tr("Check for updates (and vulnerabilities) and report what is new since the last check.",
           "Nach Updates (und Sicherheitslücken) suchen und melden, was seit der letzten Prüfung neu ist."),
        [&commandLine, options] { runCheck(commandLine.context(), *options); });
    command->footer(
        tr(std::string("Scans every package manager including the check for newer versions. Pinned packages do not "
                       "count. The result is kept in last-check.json in the config directory; the next check reports "
                       "only what is new compared with it. --notify shows a macOS notification when there is something "
                       "new \xE2\x80\x93 the daily background check (brindlewick background enable) runs `check "
                       "--notify`.\n"
                       "--audit also asks the OSV database (") +
               osvAddress +
               ") about known vulnerabilities; the names and versions of npm, Python, Ruby, Rust and PHP "
               "packages are "
               "sent there.\n\nExamples:\n  brindlewick check\n  brindlewick check --audit --json",
           std::string("Scannt alle Paketmanager samt Prüfung auf neuere Versionen. Gepinnte Pakete zählen nicht. Das "
                       "Ergebnis steht in last-check.json im Konfigurationsordner; die nächste Prüfung meldet nur, was "
                       "im Vergleich dazu neu ist. --notify zeigt eine macOS-Mitteilung, wenn es Neues gibt "
                       "\xE2\x80\x93 "
                       "die tägliche Hintergrundprüfung (brindlewick background enable) führt `check --notify` aus.\n"
                       "--audit fragt zusätzlich die OSV-Datenbank (") +
               osvAddress +
               ") nach bekannten Sicherheitslücken; dabei werden Namen und Versionen von npm-, Python-, Ruby-, "
               "Rust- "
               "und PHP-Paketen übermittelt.\n\nBeispiele:\n  brindlewick check\n  brindlewick check --audit "
               "--json"));
    command->add_flag("--audit", options->audit, CheckText::auditHelp());
    command->add_flag("--notify", options->notify,
                      tr("Show a notification when there are new updates or vulnerabilities.",
                         "Eine Mitteilung zeigen, wenn es neue Updates oder Sicherheitslücken gibt."));
    command->add_flag("--auto-update", options->autoUpdate,
                      tr("First update the packages marked with `autoupdate add` (no administrator rights, never "
                         "pinned).",
                         "Zuerst die mit `autoupdate add` markierten Pakete aktualisieren (ohne Administratorrechte, "
                         "nie gepinnte)."));
    // The text "180" is only what the help shows; the value in effect without the option is the
    // initial one in CheckOptions.
    addTimeoutOption(*command, options->timeout)->default_str("180");
    options->output.declare(*command);
}

} // namespace brindlewick
