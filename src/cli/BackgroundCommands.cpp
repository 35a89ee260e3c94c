/*
 * Registers the `background` group, which switches the daily check on and off and reports its
 * state. The handlers drive a BackgroundAgent and take what they show from its status, so the
 * output reflects the installed job rather than the options typed. runStatus adds the result of
 * the last check and warns about whatever keeps the job from working.
 * BackgroundText::executablePath works out which program path is written into the job.
 */
#include "cli/BackgroundCommands.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/CheckCommand.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/background/BackgroundAgent.hpp"
#include "core/background/UpdateCheck.hpp"
#include "core/output/LocalDates.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

struct EnableOptions {
    // Kept as typed and parsed only in runEnable. The help text of `--at` names the same default,
    // so change both together.
    std::string at = "09:00";
    bool audit = false;
    OutputOptions output;
};

// Pads a single digit, so 5 becomes "05" while 30 stays "30". It expects a value that is not
// negative.
std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Hour 8 and minute 30 give "08:30". Values outside the clock would be printed as they are, which
// is why runStatus tests hasValidTime before calling this.
std::string timeOfDay(const BackgroundStatus& status) {
    return twoDigits(status.hour) + ":" + twoDigits(status.minute);
}

// Reads the colour settings once and keeps just these two values, so one object can style many
// pieces of text without asking the terminal again. It holds no reference to the context.
struct Styler {
    bool colors;
    Terminal::ColorDepth depth;
    explicit Styler(const Context& context) {
        Terminal terminal(context);
        colors = terminal.colorsEnabled();
        depth = terminal.colorDepth();
    }
    std::string operator()(TextStyle style, const std::string& text) const {
        return TextStyles::apply(style, text, colors, depth);
    }
};

// The time is parsed before the agent is touched, so a time that parseTime rejects leaves an
// existing job as it was.
void runEnable(Context& context, const EnableOptions& options) {
    auto [hour, minute] = BackgroundAgent::parseTime(options.at);
    BackgroundAgent agent(context);
    // The job needs a full path, because launchd does not start it in the user's current folder or
    // with the shell's search path.
    agent.enable(BackgroundText::executablePath(context, context.invokedAs), hour, minute, options.audit);
    // Read back after enabling, so the time and plist path shown are those of the installed job.
    // The remark about the security check comes from the option instead.
    BackgroundStatus status = agent.status();
    if (options.output.json) {
        options.output.printJSON(context, status);
        return;
    }
    Styler style(context);
    std::string time = timeOfDay(status);
    std::string line = tr("Daily check at " + time + " enabled", "Tägliche Prüfung um " + time + " eingeschaltet") +
                       (options.audit ? tr(" (with security check).", " (mit Sicherheitsprüfung).") : std::string("."));
    context.output() << style(TextStyle::green, "\xE2\x9C\x93 ") << line << "\n"
                     << style(TextStyle::dim, status.plistPath) << "\n"
                     << std::flush;
}

// Turning off a check that was not on is no error; only the sentence differs. The JSON form does
// not say which case it was but prints the status afterwards.
void runDisable(Context& context, const OutputOptions& output) {
    BackgroundAgent agent(context);
    bool existed = agent.disable();
    if (output.json) {
        // Asked for after `disable`, so the document describes the new state.
        output.printJSON(context, agent.status());
        return;
    }
    context.output()
        << (existed ? tr("\xE2\x9C\x93 Daily check turned off.", "\xE2\x9C\x93 Tägliche Prüfung ausgeschaltet.")
                    : tr("The daily check was not turned on.", "Die tägliche Prüfung war nicht eingeschaltet."))
        << "\n"
        << std::flush;
}

// Prints in a fixed order: a warning about an unreadable last result, the state of the job with
// its own warnings, the last check, and the log path. JSON output takes the place of everything
// after the first warning, except the one about an invalid time.
void runStatus(Context& context, const OutputOptions& output) {
    BackgroundAgent agent(context);
    BackgroundStatus status = agent.status();
    // A last result that cannot be read is named, not shown as "no check yet".
    std::filesystem::path lastCheck = UpdateCheck::defaultStateURL(context);
    // Stands before the JSON branch, so the warning appears with both kinds of output.
    if (auto error = UpdateCheck::stateError(lastCheck))
        Console::warning(context, StateFile::lastCheck().unreadable(lastCheck, *error));
    // A time launchd cannot keep (a hand-edited Hour or Minute out of range) has no clock form, in either output.
    auto warnInvalidTime = [&] {
        Console::warning(context,
                         tr("The time in " + status.plistPath +
                                " is invalid \xE2\x80\x93 run `brindlewick background enable --at HH:MM` again.",
                            "Die Zeit in " + status.plistPath +
                                " ist ungültig \xE2\x80\x93 `brindlewick background enable --at HH:MM` "
                                "erneut ausführen."));
    };
    if (output.json) {
        output.printJSON(context, status);
        // A job that is off has no time worth warning about, so `enabled` is tested first.
        if (status.enabled && !status.hasValidTime()) warnInvalidTime();
        return;
    }
    Styler style(context);
    std::ostream& out = context.output();
    // Must be tested before the plain enabled case, which would format the values as a clock time.
    // An hour of 25 is shown as "Hour 25, Minute 0". The checks for a loaded job and an existing
    // program are skipped here, as enabling again is needed anyway.
    if (status.enabled && !status.hasValidTime()) {
        std::string values = "Hour " + std::to_string(status.hour) + ", Minute " + std::to_string(status.minute);
        // Flushed at the end so that this line comes before the warning, even if the two go to
        // different streams.
        out << style(TextStyle::red, "\xE2\x97\x8F") << " "
            << tr("Daily check at an invalid time (" + values + ")",
                  "Tägliche Prüfung zu einer ungültigen Zeit (" + values + ")")
            << "\n"
            << std::flush;
        warnInvalidTime();
    } else if (status.enabled) {
        std::string time = timeOfDay(status);
        out << style(TextStyle::green, "\xE2\x97\x8F") << " "
            << tr("Daily check at " + time, "Tägliche Prüfung um " + time)
            << (status.audit ? tr(", with security check", ", mit Sicherheitsprüfung") : std::string()) << "\n"
            << std::flush;
        // `loaded` is optional: without a value nothing is known and nothing is said, and only a
        // definite false gives the warning.
        if (status.loaded && !*status.loaded)
            Console::warning(
                context, tr("launchd has not loaded the job \xE2\x80\x93 run `brindlewick background enable` again.",
                            "launchd hat den Auftrag nicht geladen \xE2\x80\x93 `brindlewick background enable` "
                            "erneut ausführen."));
        // Can appear together with the warning above. A job whose program path is not known is
        // shown with "?".
        if (!status.executableExists) {
            std::string path = status.executable ? *status.executable : "?";
            Console::warning(
                context,
                tr("The tool " + path + " no longer exists \xE2\x80\x93 run `brindlewick background enable` again.",
                   "Das Tool " + path +
                       " gibt es nicht mehr \xE2\x80\x93 `brindlewick background enable` "
                       "erneut ausführen."));
        }
    } else {
        out << style(TextStyle::dim, "\xE2\x97\x8B") << " "
            << tr("Daily check is off \xE2\x80\x93 turn it on with `brindlewick background enable`.",
                  "Tägliche Prüfung ist aus \xE2\x80\x93 einschalten mit `brindlewick background enable`.")
            << "\n";
    }
    // Shown whether the job is on or off, since a check can also be started by hand.
    if (status.lastCheck)
        out << tr("Last check: ", "Letzte Prüfung: ")
            << LocalDates::moment(status.lastCheck->checkedAt, context.environment) << " \xE2\x80\x93 "
            << CheckText::summary(*status.lastCheck) << "\n";
    out << style(TextStyle::dim, "Log: " + status.logPath) << "\n" << std::flush;
}

} // namespace

// Tries three sources in turn: a path in the argument, a search for a bare name, and the path of
// the running program. If all of them fail, the argument is returned unchanged, so the result is
// not guaranteed to be absolute.
std::string BackgroundText::executablePath(const Context& context, const std::string& argumentZero) {
    // A slash means a path, which is taken relative to the working directory of the context:
    // "../bin/tool" in /opt/work becomes /opt/bin/tool. The normalising works on the text alone,
    // so symbolic links are kept and the file need not exist.
    if (argumentZero.find('/') != std::string::npos) {
        fs::path path(argumentZero);
        if (path.is_relative()) path = context.workingDirectory / path;
        return path.lexically_normal().string();
    }
    // An empty argument skips the search and goes straight to the running program.
    if (!argumentZero.empty())
        if (auto found = ExecutableLocator::fromContext(context).locate(argumentZero)) return found->string();
    if (auto own = platform::ownExecutable()) return own->string();
    return argumentZero;
}

// As in the other command groups, the options live in shared pointers held by the handlers,
// because they are filled after this function returns. Bare `background` falls back to `status`,
// which changes nothing.
void registerBackgroundCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(
        root, "background",
        tr("Set up the daily background check for updates.", "Die tägliche Hintergrundprüfung auf Updates einrichten."),
        "status");
    // Built from the agent's own label, so the help text keeps naming the right file if the label
    // changes.
    const std::string plist = std::string("~/Library/LaunchAgents/") + BackgroundAgent::label + ".plist";
    group->footer(tr("Installs a LaunchAgent (" + plist +
                         ") that runs `brindlewick check --notify` once a day. If the Mac is "
                         "asleep at that time, the check runs after it wakes up. Output goes to "
                         "~/Library/Logs/Brindlewick/check.log.\n\nExamples:\n",
                     "Installiert einen LaunchAgent (" + plist +
                         "), der einmal täglich `brindlewick check --notify` ausführt. "
                         "Schläft der Mac zu dieser Zeit, läuft die Prüfung nach dem Aufwachen. Die Ausgabe landet in "
                         "~/Library/Logs/Brindlewick/check.log.\n\nBeispiele:\n") +
                  "  brindlewick background enable --at 08:30 --audit\n"
                  "  brindlewick background status\n"
                  "  brindlewick background disable");

    // Starts with the defaults of EnableOptions, so `enable` without arguments sets up a check at
    // 09:00 without the security check.
    auto enable = std::make_shared<EnableOptions>();
    cli::App* enableCommand =
        commandLine.addCommand(*group, "enable",
                               tr("Check every day at the given time and notify about news.",
                                  "Jeden Tag zur angegebenen Zeit prüfen und Neues melden."),
                               [&commandLine, enable] { runEnable(commandLine.context(), *enable); });
    enableCommand->add_option("--at", enable->at,
                              tr("Time of day, HH:MM (default 09:00).", "Uhrzeit, HH:MM (Standard 09:00)."));
    enableCommand->add_flag("--audit", enable->audit, CheckText::auditHelp());
    enable->output.declare(*enableCommand);

    auto disable = std::make_shared<OutputOptions>();
    cli::App* disableCommand =
        commandLine.addCommand(*group, "disable", tr("Stop the daily check.", "Die tägliche Prüfung beenden."),
                               [&commandLine, disable] { runDisable(commandLine.context(), *disable); });
    disable->declare(*disableCommand);

    auto status = std::make_shared<OutputOptions>();
    cli::App* statusCommand =
        commandLine.addCommand(*group, "status",
                               tr("Show whether the daily check is on and its last result.",
                                  "Zeigen, ob die tägliche Prüfung läuft, und ihr letztes Ergebnis."),
                               [&commandLine, status] { runStatus(commandLine.context(), *status); });
    status->declare(*statusCommand);
}

} // namespace brindlewick
