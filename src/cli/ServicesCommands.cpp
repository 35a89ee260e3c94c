/*
 * Implements the `services` group on top of BrewServices. Listing, the actions and the log view
 * each fetch a fresh service list first and work from that snapshot. The actions turn the chosen
 * services into a plan of brew commands and leave the question, the dry run and the execution to
 * runPlan; the log view reads the files of one service. Option structs are shared between the
 * parser and the callbacks, which run only after registration has finished.
 */
#include "cli/ServicesCommands.hpp"

#include <algorithm>
#include <memory>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ServiceLogOutput.hpp"
#include "core/Context.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/services/BrewServices.hpp"
#include "core/versions/VersionError.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Placeholder in the table for a value the service does not have.
const char* const dash = "–";

struct ServiceActionOptions {
    std::vector<std::string> names;
    bool all = false;
    bool dryRun = false;
    ActionOptions action;
};

struct ServiceLogOptions {
    std::string name;
    int lines = 50;
    OutputOptions output;
};

BrewServices services(const Context& context) { return BrewServices(ExecutableLocator::fromContext(context)); }

// "brew:redis" and "redis" name the same service; nothing else is changed.
std::string normalized(const std::string& name) { return text::startsWith(name, "brew:") ? name.substr(5) : name; }

TextStyle statusStyle(BrewService::Status status) {
    switch (status) {
    case BrewService::Status::started:
        return TextStyle::green;
    case BrewService::Status::error:
        return TextStyle::red;
    case BrewService::Status::scheduled:
        return TextStyle::info;
    case BrewService::Status::stopped:
    case BrewService::Status::none:
    case BrewService::Status::unknown:
    case BrewService::Status::other:
        return TextStyle::dim;
    }
}

// The JSON branch comes before the error check, so a failed listing is printed as part of the
// document in that mode, while the text form ends with a CLIError.
void runList(Context& context, const OutputOptions& output) {
    ServiceList list = services(context).list(context.now);
    if (output.json) {
        output.printJSON(context, list);
        return;
    }
    if (list.error) throw CLIError(*list.error);
    if (list.services.empty()) {
        context.output() << tr("No installed formula provides a service.",
                               "Keine installierte Formel bringt einen Dienst mit.")
                         << "\n"
                         << std::flush;
        return;
    }
    TextTable table({{tr("Service", "Dienst"), false, false, 4},
                     {"Status", false, false, 4},
                     {tr("At login", "Beim Anmelden"), false, false, 4},
                     {"PID", true, false, 4},
                     {tr("User", "Benutzer"), false, false, 4},
                     {"Log", false, true, 4, TextTable::Content::path}});
    bool failed = false;
    for (const auto& service : list.services) {
        // The exit code is added only for a service in the error state: with exit code 78 the cell
        // ends in " (78)". An exit code in another state is not shown.
        std::string status = "● " + displayName(service.status);
        if (service.status == BrewService::Status::error && service.exitCode)
            status += " (" + std::to_string(*service.exitCode) + ")";
        failed |= service.status == BrewService::Status::error;
        // The error log is preferred, as it is the likelier place to find a cause; then the
        // ordinary log, then the dash.
        std::string log = service.errorLogPath ? *service.errorLogPath : service.logPath.value_or(dash);
        table.addRow({{service.name, TextStyle::bold},
                      {status, statusStyle(service.status)},
                      {service.startsAtLogin ? tr("yes", "ja") : std::string(dash), TextStyle::dim},
                      {service.pid ? std::to_string(*service.pid) : std::string(dash), TextStyle::dim},
                      {service.user.value_or(dash), TextStyle::dim},
                      {log, TextStyle::dim}});
    }
    Terminal terminal(context);
    std::string text = table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()) + "\n";
    // One service in the error state is enough for this hint, and it is printed once however many
    // there are.
    if (failed)
        text += TextStyles::apply(TextStyle::dim,
                                  tr("Show the log: brindlewick services log <name>",
                                     "Log anzeigen: brindlewick services log <name>"),
                                  terminal.colorsEnabled(), terminal.colorDepth()) +
                "\n";
    context.output() << text << std::flush;
}

// In the order singular English, singular German, plural English, plural German. The actions and
// the log view share it, so an unknown name reads the same in both.
const MissingTargets::Wording noSuchService{"No Homebrew service named {}.", "Kein Homebrew-Dienst namens {}.",
                                            "No Homebrew services named {}.", "Keine Homebrew-Dienste namens {}."};

// For `start` and a count of 2 this gives "Start 2 service(s)?" in English and "2 Dienst(e):
// start?" in German, where the action stays in lower case.
std::string question(BrewServices::Action action, std::size_t count) {
    std::string raw = BrewServices::rawValue(action);
    std::string number = std::to_string(count);
    std::string capitalised = raw;
    // Plain ASCII arithmetic: 's' (115) - 97 + 65 = 83, which is 'S'. It needs a non-empty raw
    // value that begins with a letter from a to z; any new action has to keep to that.
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    return tr(capitalised + " " + number + " service(s)?", number + " Dienst(e): " + raw + "?");
}

// Selects the services, refuses unknown names and only then plans and runs. The check at
// registration has made sure that either names or --all is given, so exactly one of the two
// selection branches has something to work on.
void runAction(Context& context, BrewServices::Action action, const ServiceActionOptions& options) {
    BrewServices brewServices = services(context);
    // Checked before listing, so a missing Homebrew gets its own message, and because the plan
    // further down dereferences this value.
    auto brew = brewServices.brew();
    if (!brew) throw CLIError(VersionError::managerMissing(ManagerKind::brew).message());
    ServiceList list = brewServices.list(context.now);
    if (list.error) throw CLIError(*list.error);

    std::vector<BrewService> selected;
    std::vector<std::string> notFound;
    if (options.all) {
        // With --all, a service whose status is `none` is passed over for these three actions, but
        // `start` and `run` include it. If redis is started and nginx has status none, `stop
        // --all` selects redis alone and `start --all` selects both. Services given by name are
        // not filtered this way.
        bool leaveOutUnset = action == BrewServices::Action::stop || action == BrewServices::Action::restart ||
                             action == BrewServices::Action::kill;
        for (const auto& service : list.services)
            if (!leaveOutUnset || service.status != BrewService::Status::none) selected.push_back(service);
    } else {
        // Goes through all the names before reporting, so the user learns of every unknown one at
        // once. Since names are compared after normalising, "foo" and "brew:foo" are reported as
        // one missing service.
        for (const auto& argument : options.names) {
            std::string name = normalized(argument);
            auto match = std::find_if(list.services.begin(), list.services.end(),
                                      [&name](const BrewService& service) { return service.name == name; });
            if (match != list.services.end())
                selected.push_back(*match);
            else if (std::find(notFound.begin(), notFound.end(), name) == notFound.end())
                notFound.push_back(name);
        }
    }
    // Has to come before planning: one mistyped name then stops the whole command before any of
    // the other services is touched.
    MissingTargets::require(notFound, noSuchService);
    ActionPlanner::Plan plan = BrewServices::plan(action, selected, *brew);
    PlanRun run;
    run.summary.action = ActionSummary::Action::service;
    run.dryRun = options.dryRun;
    run.options = options.action;
    // The number in the question is that of the planned commands, not of the names typed, so it
    // matches what is about to run.
    run.question = question(action, plan.commands.size());
    runPlan(context, plan, run);
}

void runLog(Context& context, const ServiceLogOptions& options) {
    std::string name = normalized(options.name);
    ServiceList list = services(context).list(context.now);
    if (list.error) throw CLIError(*list.error);
    auto match = std::find_if(list.services.begin(), list.services.end(),
                              [&name](const BrewService& service) { return service.name == name; });
    // The code below dereferences `match`, so it depends on this call not returning when a name is
    // missing.
    if (match == list.services.end()) MissingTargets::require({name}, noSuchService);
    ServiceLog log = BrewServices::log(*match, static_cast<std::size_t>(std::max(options.lines, 1)));
    if (options.output.json) {
        options.output.printJSON(context, log);
        return;
    }
    // No files at all means that the service has no log to look at. A log file that is known but
    // not there yet is a different case and gets its own text from printServiceLogFiles.
    if (log.files.empty()) {
        std::string shown = text::forTerminal(match->name);
        context.output() << tr(shown + " writes no log file (see its configuration).",
                               shown + " schreibt keine Log-Datei (siehe seine Konfiguration).")
                         << "\n"
                         << std::flush;
        return;
    }
    printServiceLogFiles(context, log);
}

// Called once for each action, so every subcommand has its own options object and flags given to
// one cannot show up in another. The callback takes the action by value and shares ownership of
// the options, because it runs long after this function has returned.
void registerAction(CommandLine& commandLine, cli::App& group, BrewServices::Action action,
                    const std::string& abstract) {
    auto options = std::make_shared<ServiceActionOptions>();
    cli::App* command =
        commandLine.addCommand(group, BrewServices::rawValue(action), abstract,
                               [&commandLine, options, action] { runAction(commandLine.context(), action, *options); });
    command->add_option("names", options->names,
                        tr("Service names (postgresql@16) or brew IDs (brew:redis); --all for every service.",
                           "Dienstnamen (postgresql@16) oder brew-IDs (brew:redis); --all für alle Dienste."));
    command->add_flag("--all", options->all, tr("All services.", "Alle Dienste."));
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
    commandLine.addCheck(*command, [options] {
        // Exactly one of the two is required. With neither, both sides are true; with names and
        // --all together, both are false; in either case they are equal and the error is thrown. A
        // single name without --all gives false and true, and passes.
        if (options->names.empty() == !options->all)
            throw ValidationError("Pass service names or --all.", "Dienstnamen oder --all angeben.");
    });
}

} // namespace

void registerServicesCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group =
        commandLine.addGroup(root, "services",
                             tr("Homebrew background services: list, start, stop, restart, logs.",
                                "Homebrew-Hintergrunddienste: auflisten, starten, stoppen, neu starten, Logs."),
                             "list");
    group->footer(tr("Databases and servers installed with Homebrew (postgresql, mysql, redis, nginx …) run as "
                     "background services. `start` runs a service now and at every login, `run` only now, `stop` "
                     "stops it and removes it from login, `kill` stops it for now only.\n\nExamples:\n",
                     "Mit Homebrew installierte Datenbanken und Server (postgresql, mysql, redis, nginx …) laufen als "
                     "Hintergrunddienste. `start` startet einen Dienst jetzt und bei jedem Anmelden, `run` nur jetzt, "
                     "`stop` stoppt ihn und nimmt ihn aus dem Anmelden, `kill` stoppt ihn nur "
                     "vorerst.\n\nBeispiele:\n") +
                  "  brindlewick services\n"
                  "  brindlewick services start postgresql@16\n"
                  "  brindlewick services restart brew:redis\n"
                  "  brindlewick services log redis --lines 100");

    // Held by the callback as well, so the parsed flags are still there when the listing runs.
    auto output = std::make_shared<OutputOptions>();
    cli::App* list =
        commandLine.addCommand(*group, "list", tr("List all Homebrew services.", "Alle Homebrew-Dienste auflisten."),
                               [&commandLine, output] { runList(commandLine.context(), *output); });
    output->declare(*list);

    // The name of each subcommand comes from the action's raw value, so changing that value also
    // changes what the user has to type, along with the question shown before running.
    registerAction(commandLine, *group, BrewServices::Action::start,
                   tr("Start now and at every login.", "Jetzt und bei jedem Anmelden starten."));
    registerAction(commandLine, *group, BrewServices::Action::stop,
                   tr("Stop and no longer start at login.", "Stoppen und nicht mehr beim Anmelden starten."));
    registerAction(commandLine, *group, BrewServices::Action::restart, tr("Restart.", "Neu starten."));
    registerAction(commandLine, *group, BrewServices::Action::run,
                   tr("Start now only, not at login.", "Nur jetzt starten, nicht beim Anmelden."));
    registerAction(commandLine, *group, BrewServices::Action::kill,
                   tr("Stop for now; keep starting at login.", "Vorerst stoppen; weiter beim Anmelden starten."));

    auto log = std::make_shared<ServiceLogOptions>();
    cli::App* logCommand = commandLine.addCommand(
        *group, "log", tr("Show the end of a service's log files.", "Das Ende der Log-Dateien eines Dienstes zeigen."),
        [&commandLine, log] { runLog(commandLine.context(), *log); });
    logCommand->add_option("name", log->name, tr("Service name, e.g. redis.", "Dienstname, z. B. redis."))->required();
    // The text "50" repeats the initial value of `lines` in ServiceLogOptions, and the two have to
    // be changed together. No range is checked here; runLog raises anything below 1 to 1.
    logCommand->add_option("--lines", log->lines, texts::numberOfLines())->default_str("50");
    log->output.declare(*logCommand);
}

} // namespace brindlewick
