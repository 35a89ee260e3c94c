/*
 * Registers the `autostart` group and carries out its subcommands. registerAutostartCommand ties
 * each subcommand to an options object that parsing fills and a handler that reads it afterwards.
 * Each handler starts from a newly read list of launch items, so nothing is kept between commands.
 * runList renders that list, runLog picks one item and prints its log files, and runAction turns
 * arguments into selected items, has LaunchItems plan the commands and leaves question, dry run
 * and execution to runPlan.
 */
#include "cli/AutostartCommands.hpp"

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
#include "core/services/LaunchItems.hpp"
#include "core/util/HomePaths.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Filled by the parser for `disable`, `enable` and `remove` alike; the action itself is not stored
// here but captured by the handler in registerAction.
struct AutostartActionOptions {
    // Labels and .plist paths mixed in any order, as typed; runAction decides for each one what it
    // matches.
    std::vector<std::string> labels;
    bool dryRun = false;
    ActionOptions action;
};

// Takes one label only, and unlike the three actions it does not accept a path, since runLog
// compares nothing but the label.
struct AutostartLogOptions {
    std::string label;
    // The 50 is repeated as text where `--lines` is declared, so change both together. Values
    // below 1 are accepted here and raised in runLog.
    int lines = 50;
    OutputOptions output;
};

// A listing problem does not throw here: it comes back in the `error` field of the list, and the
// caller decides what to do with it.
LaunchItemList inventory(const Context& context) { return LaunchItems::fromContext(context).list(context.now()); }

// The two file problems win over the launchd state, so a running item whose program is missing is
// red, not green. The switch has no default: a state added to LaunchItem::State needs its own
// case, or the function ends without a return value.
TextStyle statusStyle(const LaunchItem& item) {
    if (item.programMissing || item.unreadable) return TextStyle::red;
    switch (item.state()) {
    case LaunchItem::State::running:
        return TextStyle::green;
    case LaunchItem::State::disabled:
        return TextStyle::dim;
    case LaunchItem::State::failed:
        return TextStyle::red;
    case LaunchItem::State::idle:
    case LaunchItem::State::notLoaded:
        return TextStyle::info;
    }
}

// JSON output leaves before the error and empty checks, so a script gets a document for an empty
// list too. Only the table form turns `list.error` into a CLIError.
void runList(Context& context, const OutputOptions& output) {
    LaunchItemList list = inventory(context);
    if (output.json) {
        output.printJSON(context, list);
        return;
    }
    if (list.error) throw CLIError(*list.error);
    // Checked after the error, because a listing that failed may be empty as well and must not be
    // reported as having no items.
    if (list.items.empty()) {
        context.output() << tr("No launch items of other vendors.", "Keine Autostart-Einträge von Drittanbietern.")
                         << "\n"
                         << std::flush;
        return;
    }
    // `autostart remove <label>` and its kin take the label as printed: it stays whole, the others give way.
    TextTable table({{tr("Owner", "Besitzer"), false, true, 4},
                     {"Label", false, false, 4, TextTable::Content::typed},
                     {"Status", false, false, 4},
                     {tr("Starts", "Startet"), false, true, 4},
                     {tr("For", "Für"), false, false, 4}});
    // Counts the rows marked as missing their program; it decides below whether the removal hint
    // is printed.
    std::size_t missing = 0;
    for (const auto& item : list.items) {
        auto state = item.state();
        // The status text grows in a fixed order: state, exit status, missing program, unreadable.
        // A failed item with exit status 78 and no program reads "● <state> (78) · program
        // missing".
        std::string status = "● " + displayName(state);
        // The exit status is optional; a failed item without one shows (0).
        if (state == LaunchItem::State::failed) status += " (" + std::to_string(item.lastExitStatus.value_or(0)) + ")";
        if (item.programMissing) {
            status += tr(" · program missing", " · Programm fehlt");
            ++missing;
        }
        if (item.unreadable) status += tr(" · unreadable", " · nicht lesbar");
        // An item can start both at login and on a schedule, and then both are joined with a
        // comma. With neither, the cell holds a dash instead of staying blank.
        std::vector<std::string> starts;
        if (item.startsAutomatically()) starts.push_back(tr("at login", "beim Anmelden"));
        if (item.schedule) starts.push_back(*item.schedule);
        table.addRow({{item.owner, TextStyle::bold},
                      {item.label, TextStyle::dim},
                      {status, statusStyle(item)},
                      {starts.empty() ? std::string("–") : text::join(starts, ", "), TextStyle::dim},
                      {displayName(item.scope), TextStyle::dim}});
    }
    // Width and colours are asked of the terminal only now, as the rows hold styles rather than
    // finished colour codes. The hint below uses the same colour settings as the table.
    Terminal terminal(context);
    std::string text = table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()) + "\n";
    // The hint is added to the same string as the table, so both go out in one write, with the
    // hint below the last row.
    if (missing > 0) {
        std::string count = std::to_string(missing);
        text += TextStyles::apply(
                    TextStyle::dim,
                    tr(count + " item(s) start a program that no longer exists – remove them: brindlewick autostart "
                               "remove <label>",
                       count + " Eintrag/Einträge starten ein Programm, das es nicht mehr gibt – entfernen: "
                               "brindlewick autostart remove <label>"),
                    terminal.colorsEnabled(), terminal.colorDepth()) +
                "\n";
    }
    context.output() << text << std::flush;
}

// `count` is the number of selected items, not of arguments: a label and the path of the same item
// ask about 1 item.
std::string question(LaunchItems::Action action, std::size_t count) {
    std::string n = std::to_string(count);
    switch (action) {
    case LaunchItems::Action::disable:
        return tr("Switch off " + n + " item(s)?", n + " Eintrag/Einträge ausschalten?");
    case LaunchItems::Action::enable:
        return tr("Switch on " + n + " item(s)?", n + " Eintrag/Einträge einschalten?");
    // Leaves the switch for the return below it, which also gives the function a value on the path
    // after the switch.
    case LaunchItems::Action::remove:
        break;
    }
    return tr("Move " + n + " item(s) to the Trash?", n + " Eintrag/Einträge in den Papierkorb legen?");
}

// Works in three stages: read the list, match every argument against it, then plan and run.
// Nothing is changed before runPlan, so an argument that matches nothing stops the command while
// all items are still as they were.
void runAction(Context& context, LaunchItems::Action action, const AutostartActionOptions& options) {
    LaunchItems launchItems = LaunchItems::fromContext(context);
    LaunchItemList list = launchItems.list(context.now());
    // Must come before the matching; otherwise a listing that failed would show up as labels that
    // do not exist.
    if (list.error) throw CLIError(*list.error);

    // Only items of the inventory are ever selected, each once; labels and paths compare exactly.
    std::vector<LaunchItem> selected;
    // Arguments without a match are collected rather than reported one by one, so a single message
    // can name them all.
    std::vector<std::string> notFound;
    for (const auto& argument : options.labels) {
        // The label is compared with the argument as typed, the file with its tilde-expanded form.
        // `~/Library/LaunchAgents/a.plist` therefore matches the full path, while a bare `a.plist`
        // is not made absolute and can match only as a label.
        std::string path = expandTilde(argument, context.homeDirectory);
        bool matched = false;
        // The loop does not stop at the first hit: when items in different folders share a label,
        // that label selects all of them. Giving the path instead picks a single file.
        for (const auto& item : list.items) {
            if (item.label != argument && item.file != path) continue;
            matched = true;
            if (std::find(selected.begin(), selected.end(), item) == selected.end()) selected.push_back(item);
        }
        // An unknown argument typed twice is named once, which also keeps the message in its
        // singular form.
        if (!matched && std::find(notFound.begin(), notFound.end(), argument) == notFound.end())
            notFound.push_back(argument);
    }
    // Called even when nothing is missing, and the command then goes on. The four texts are
    // singular and plural, each in English and German, with {} standing for the names.
    MissingTargets::require(notFound, {"No launch item with the label or path {}.",
                                       "Kein Autostart-Eintrag mit dem Label oder Pfad {}.",
                                       "No launch items with the labels or paths {}.",
                                       "Keine Autostart-Einträge mit den Labels oder Pfaden {}."});
    LaunchItems::PlanSetting setting{context.tools.launchctl, context.launchd, context.homeDirectory, context.now()};
    // Only builds the commands. Each argument has matched by now and at least one is required, so
    // `selected` is not empty.
    ActionPlanner::Plan plan = LaunchItems::plan(action, selected, launchItems.uid(), setting);
    PlanRun run;
    // All three actions are recorded under the same kind; what tells them apart is the plan and
    // the question.
    run.summary.action = ActionSummary::Action::service;
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = question(action, selected.size());
    runPlan(context, plan, run);
}

// Finds the item by exact label and takes the first one in list order if several share it.
void runLog(Context& context, const AutostartLogOptions& options) {
    LaunchItemList list = inventory(context);
    auto match = std::find_if(list.items.begin(), list.items.end(),
                              [&options](const LaunchItem& item) { return item.label == options.label; });
    // `match` is dereferenced below, so this relies on MissingTargets::require not returning when
    // it is given a name.
    if (match == list.items.end())
        MissingTargets::require({options.label},
                                {"No launch item with the label {}.", "Kein Autostart-Eintrag mit dem Label {}.",
                                 "No launch items with the labels {}.", "Keine Autostart-Einträge mit den Labels {}."});
    // Raised to 1 before the cast: `--lines -5` gives 1, whereas a negative number cast to
    // std::size_t would become a huge line count.
    ServiceLog log = LaunchItems::log(*match, static_cast<std::size_t>(std::max(options.lines, 1)));
    if (options.output.json) {
        options.output.printJSON(context, log);
        return;
    }
    // An item without log files is a normal answer, not an error, so the command still succeeds.
    // The JSON form has already returned with its document.
    if (log.files.empty()) {
        std::string shown = text::forTerminal(match->label);
        context.output() << tr(shown + " writes no log file (StandardOutPath/StandardErrorPath are not set).",
                               shown +
                                   " schreibt keine Log-Datei (StandardOutPath/StandardErrorPath sind nicht gesetzt).")
                         << "\n"
                         << std::flush;
        return;
    }
    printServiceLogFiles(context, log);
}

// Declares one of the three actions, which differ only in the captured `action` and their texts.
// The handler asks for the context when it runs, not at registration.
void registerAction(CommandLine& commandLine, cli::App& group, LaunchItems::Action action, const std::string& name,
                    const std::string& abstract) {
    // Shared ownership matters: parsing writes into this object and the handler reads it long
    // after this function has returned, and the copy in the lambda keeps it alive.
    auto options = std::make_shared<AutostartActionOptions>();
    cli::App* command = commandLine.addCommand(
        group, name, abstract, [&commandLine, options, action] { runAction(commandLine.context(), action, *options); });
    command
        ->add_option("labels", options->labels,
                     tr("Labels (com.example.agent) or .plist paths.", "Labels (com.example.agent) oder .plist-Pfade."))
        ->required();
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
}

} // namespace

void registerAutostartCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(
        root, "autostart",
        tr("LaunchAgents and LaunchDaemons: what starts at login or boot – list, switch off/on, remove.",
           "LaunchAgents und LaunchDaemons: was beim Anmelden oder Hochfahren startet – auflisten, "
           "aus-/einschalten, "
           "entfernen."),
        "list");
    // The examples are joined on after tr because they are the same in both languages. The text
    // describes what LaunchItems plans, so it has to follow changes there.
    group->footer(tr("Lists ~/Library/LaunchAgents, /Library/LaunchAgents and /Library/LaunchDaemons (not Apple's own "
                     "items) "
                     "with status, owner and schedule. `disable` switches an item off with `launchctl disable` – it "
                     "stays off "
                     "after a restart and its file is left alone; `enable` switches it on again; `remove` stops it and "
                     "moves "
                     "the file to the Trash. Items in /Library/LaunchDaemons and removing files outside your home "
                     "folder need "
                     "administrator rights.\n\nExamples:\n",
                     "Listet ~/Library/LaunchAgents, /Library/LaunchAgents und /Library/LaunchDaemons (nicht Apples "
                     "eigene) mit "
                     "Status, Besitzer und Zeitplan. `disable` schaltet einen Eintrag mit `launchctl disable` aus – er "
                     "bleibt "
                     "auch nach einem Neustart aus, seine Datei bleibt unangetastet; `enable` schaltet ihn wieder ein; "
                     "`remove` "
                     "stoppt ihn und legt die Datei in den Papierkorb. Einträge in /Library/LaunchDaemons und das "
                     "Entfernen von "
                     "Dateien außerhalb deines Benutzerordners brauchen Administratorrechte.\n\nBeispiele:\n") +
                  "  brindlewick autostart\n"
                  "  brindlewick autostart disable com.google.keystone.agent\n"
                  "  brindlewick autostart enable com.google.keystone.agent\n"
                  "  brindlewick autostart remove com.example.leftover --dry-run\n"
                  "  brindlewick autostart log com.example.agent");

    auto output = std::make_shared<OutputOptions>();
    cli::App* list =
        commandLine.addCommand(*group, "list", tr("List all launch items.", "Alle Autostart-Einträge auflisten."),
                               [&commandLine, output] { runList(commandLine.context(), *output); });
    output->declare(*list);

    registerAction(commandLine, *group, LaunchItems::Action::disable, "disable",
                   tr("Switch off (stays off after a restart).", "Ausschalten (bleibt nach einem Neustart aus)."));
    registerAction(commandLine, *group, LaunchItems::Action::enable, "enable",
                   tr("Switch on again and load.", "Wieder einschalten und laden."));
    registerAction(commandLine, *group, LaunchItems::Action::remove, "remove",
                   tr("Stop and move the .plist to the Trash.", "Stoppen und die .plist in den Papierkorb legen."));

    // Held by the handler like the other option objects, since the label and line count are
    // written only during parsing.
    auto log = std::make_shared<AutostartLogOptions>();
    cli::App* logCommand = commandLine.addCommand(
        *group, "log", tr("Show the end of an item's log files.", "Das Ende der Log-Dateien eines Eintrags zeigen."),
        [&commandLine, log] { runLog(commandLine.context(), *log); });
    logCommand->add_option("label", log->label, tr("Label, e.g. com.example.agent.", "Label, z. B. com.example.agent."))
        ->required();
    logCommand->add_option("--lines", log->lines, texts::numberOfLines())->default_str("50");
    log->output.declare(*logCommand);
}

} // namespace brindlewick
