/*
 * Lists, shows and deletes the recorded actions. The three subcommands are independent of each
 * other: each opens the store in the history folder anew, and their shared state is what lies on
 * disk. List and show print either a JSON document or styled text, and both report entries that
 * exist but cannot be read, so that damage is not mistaken for an empty history. Failures leave as
 * exceptions that carry the message or just the exit code.
 */
#include "cli/HistoryCommand.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/Prompt.hpp"
#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/output/LocalDates.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// Stands for a version that is not there: a change without a version before reads "– → 1.2", one
// without a version after "1.2 → –".
const char* const dash = "–";
const char* const arrow = " → ";

// The folder is spelled out again in runShow and described in the help text below, as is the limit
// of 1000, so a change here has to be made there too.
HistoryStore historyStore(const Context& context) {
    return HistoryStore(ConfigFolder::resolve(context) / "history", 1000);
}

// A cancelled action shows only that word, whatever had been done by then. Otherwise 3 successes
// and 1 failure give "✓ 3 ✗ 1", and the second part is left out when nothing failed. Skipped
// packages are not shown.
std::string resultCell(const HistoryEntry& entry) {
    if (entry.summary.cancelled) return tr("cancelled", "abgebrochen");
    std::string text = "✓ " + std::to_string(entry.summary.succeeded.size());
    if (!entry.summary.failed.empty()) text += " ✗ " + std::to_string(entry.summary.failed.size());
    return text;
}

struct ListOptions {
    long long limit = 25;
    std::string package;
    // Kept to ask whether --package was given at all, which the text alone cannot tell from an
    // empty value. The command owns the option.
    cli::Option* packageOption = nullptr;
    OutputOptions output;
};

void runList(Context& context, const ListOptions& options) {
    std::optional<std::string> packageId;
    // Without the option packageId stays empty and the list is not narrowed to a package. One id
    // goes into normalize(), so the first element is the whole result.
    if (options.packageOption && options.packageOption->count() > 0)
        packageId = PackageIDs::normalize({options.package}).front();
    HistoryList list = historyStore(context).list(options.limit, packageId);
    if (options.output.json) {
        // The document names them; the exit status is the text form's.
        options.output.printJSON(context, list);
        // Thrown after printing, so a script gets the complete document as well as the status 1.
        if (!list.unreadable.empty()) throw ExitCodeError(1);
        return;
    }
    // Entries whose files could not be read are named, never counted among the older ones.
    auto damaged = static_cast<std::int64_t>(list.unreadable.size());
    if (damaged > 0) {
        std::string files = text::forTerminal(text::join(list.unreadable, ", "));
        Console::warning(context,
                         trCount(damaged, "history entry could not be read: ", "history entries could not be read: ",
                                 "Verlaufseintrag konnte nicht gelesen werden: ",
                                 "Verlaufseinträge konnten nicht gelesen werden: ") +
                             files);
    }
    if (list.entries.empty()) {
        context.output() << tr("Nothing recorded yet.", "Noch nichts festgehalten.") << "\n" << std::flush;
        // Even with nothing to list, damaged entries make the command fail, since the history is
        // then not really empty.
        if (damaged > 0) throw ExitCodeError(1);
        return;
    }
    TextTable table({{tr("When", "Wann"), false, false, 4},
                     {tr("Action", "Aktion"), false, false, 4},
                     {tr("Result", "Ergebnis"), false, false, 4},
                     {tr("Changes", "Änderungen"), false, true, 4},
                     // `history show <id>` takes the ID as printed: it stays whole, the changes give way.
                     {"ID", false, false, 10, TextTable::Content::typed}});
    for (const auto& entry : list.entries) {
        std::string action = rawValue(entry.action) + (entry.origin == "app" ? " (App)" : "");
        // The colour follows the exit code and not the counts, so an action without failed
        // packages can still be red when it ended with another code than 0.
        table.addRow({{LocalDates::moment(entry.startedAt, context.environment), TextStyle::dim},
                      {action, TextStyle::bold},
                      {resultCell(entry), entry.exitCode == 0 ? TextStyle::green : TextStyle::red},
                      {HistoryText::changes(entry), TextStyle::plain},
                      {entry.id, TextStyle::dim}});
    }
    Terminal terminal(context);
    std::string out = table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()) + "\n";
    auto shown = static_cast<std::int64_t>(list.entries.size());
    // The total covers more than the table: with 40 in total, 25 shown and 2 damaged, 13 are
    // reported as older. The damaged ones are subtracted because the warning has already named
    // them.
    if (list.total > shown + damaged) {
        out += TextStyles::apply(TextStyle::dim,
                                 trCount(list.total - shown - damaged, "older entry – use --limit",
                                         "older entries – use --limit", "älterer Eintrag – mit --limit zeigen",
                                         "ältere Einträge – mit --limit zeigen"),
                                 terminal.colorsEnabled(), terminal.colorDepth()) +
               "\n";
    }
    context.output() << out << std::flush;
    // Comes after the flush, so the readable entries are on the screen before the command ends
    // with 1.
    if (damaged > 0) throw ExitCodeError(1);
}

// Tells three outcomes apart: an entry that can be read is printed, one whose file is there but
// gives no detail is reported as unreadable, and the rest, malformed ids included, as not found.
void runShow(Context& context, const std::string& id, const OutputOptions& output) {
    // Only ids of the store's own form name a file: the id must not reach outside the history folder.
    std::optional<HistoryDetail> detail;
    if (HistoryStore::isValidID(id)) detail = historyStore(context).detail(id);
    if (!detail) {
        // An entry whose file is there but could not be read is damaged, not missing.
        fs::path file = ConfigFolder::resolve(context) / "history" / (id + ".json");
        std::error_code error;
        // The id is tested again because the path above is built from whatever was typed. The test
        // stands first, so the file system is not asked about a malformed id. symlink_status also
        // finds a link whose target is gone.
        if (HistoryStore::isValidID(id) && fs::exists(fs::symlink_status(file, error))) {
            std::string path = file.string();
            throw CLIError(tr("The history entry “" + path + "” could not be read.",
                              "Der Verlaufseintrag „" + path + "“ konnte nicht gelesen werden."));
        }
        throw CLIError(tr("No history entry " + id + ".", "Kein Verlaufseintrag " + id + "."));
    }
    if (output.json) {
        output.printJSON(context, *detail);
        return;
    }
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    const HistoryEntry& entry = detail->entry;
    std::string out;
    out += TextStyles::apply(TextStyle::bold, rawValue(entry.action), colors, depth) + "  " +
           TextStyles::apply(TextStyle::dim, entry.id, colors, depth) + "\n";
    // The labels are padded to 10 characters in both languages so that the values below each other
    // line up. Keep that when changing a label.
    out += tr("Started:  ", "Begonnen: ") + LocalDates::moment(entry.startedAt, context.environment) + " (" +
           entry.origin + ")\n";
    out += tr("Command:  ", "Befehl:   ") + text::forTerminal(entry.command) + "\n";
    // Gives for example "3 succeeded, 1 failed, 0 skipped · exit 1". The exit code is the recorded
    // one and is not worked out from the counts.
    out += tr("Result:   ", "Ergebnis: ") + EventPrinter::describe(entry.summary) + " · exit " +
           std::to_string(entry.exitCode) + "\n";
    if (!entry.changes.empty()) {
        out += "\n" + TextStyles::heading(tr("Changes", "Änderungen"), colors, depth) + "\n";
        for (const auto& change : entry.changes)
            // The versions are the managers' own words, as the IDs are.
            out += "  " + text::forTerminal(change.packageId) + "  " + text::forTerminal(change.before.value_or(dash)) +
                   arrow + text::forTerminal(change.after.value_or(dash)) + "\n";
    }
    out += "\n" + TextStyles::heading("Log", colors, depth) + "\n";
    for (const auto& event : detail->log) {
        // The result event is left out because the result line above already sums up the action.
        // Events without a line have nothing to print.
        if (event.type == LogEvent::Kind::result || !event.line) continue;
        // The log holds tool output: control characters never reach the terminal.
        std::string line = text::forTerminal(*event.line);
        // Step titles get an arrow to stand out from tool output. A progress line such as "$ npm
        // install" is a command and keeps its own marker.
        if (event.type == LogEvent::Kind::progress && !text::startsWith(line, "$ "))
            out += "==> " + line + "\n";
        else
            out += line + "\n";
    }
    context.output() << out << std::flush;
}

void runClear(Context& context, bool yes) {
    if (!yes) {
        // Without --yes someone has to be there to answer. If there is no terminal to ask on, the
        // command ends with 3 and deletes nothing, so a script must pass --yes.
        if (!context.terminal.stdinIsTerminal || !Prompt::terminalAvailable()) throw ExitCodeError(3);
        // A no is acknowledged and ends the command as every declined question does.
        if (!askToGoOn(context, tr("Delete the whole history?", "Den ganzen Verlauf löschen?"))) return;
    }
    std::size_t count = historyStore(context).clear();
    context.output() << "✓ "
                     << trCount(static_cast<long long>(count), "entry deleted.", "entries deleted.",
                                "Eintrag gelöscht.", "Einträge gelöscht.")
                     << "\n"
                     << std::flush;
}

} // namespace

// Prefers the recorded version changes. Only when there are none does it fall back to the package
// ids of the summary, so that such an action still shows what it was about.
std::string HistoryText::changes(const HistoryEntry& entry) {
    std::vector<std::string> parts;
    if (!entry.changes.empty()) {
        // At most four changes are written out and the rest is counted: with 6 changes the text
        // ends in " +2".
        for (size_t i = 0; i < entry.changes.size() && i < 4; ++i) {
            const auto& change = entry.changes[i];
            parts.push_back(change.packageId + " " + change.before.value_or(dash) + arrow +
                            change.after.value_or(dash));
        }
        std::string text = text::join(parts, ", ");
        if (entry.changes.size() > 4) text += " +" + std::to_string(entry.changes.size() - 4);
        return text;
    }
    // Succeeded ids come first, then the failed ones, with no mark between them and no limit on
    // their number. Both lists empty give an empty text.
    parts = entry.summary.succeeded;
    parts.insert(parts.end(), entry.summary.failed.begin(), entry.summary.failed.end());
    return text::join(parts, ", ");
}

void registerHistoryCommand(CommandLine& commandLine, cli::App& root) {
    // The last argument names the subcommand that runs when none is given, which is why the
    // examples can pass --package directly to history.
    cli::App* group = commandLine.addGroup(
        root, "history",
        tr("What Brindlewick did: every update, install, uninstall … with versions and log.",
           "Was Brindlewick getan hat: jedes Update, jede Installation, Deinstallation … mit Versionen und "
           "Log."),
        "list");
    group->footer(tr("Every action that changed something is recorded – from Terminal and from the app – with time, "
                     "the versions before and after, the result and the complete log. Stored only on this Mac in "
                     "~/Library/Application Support/Brindlewick/history (the newest 1000 actions).\n\n"
                     "Examples:\n",
                     "Jede Aktion, die etwas verändert hat, wird festgehalten – aus dem Terminal und aus der App – "
                     "mit Zeit, den Versionen vorher und nachher, dem Ergebnis und dem vollständigen Log. Nur auf "
                     "diesem Mac gespeichert, in ~/Library/Application Support/Brindlewick/history (die neuesten "
                     "1000 Aktionen).\n\n"
                     "Beispiele:\n") +
                  "  brindlewick history\n"
                  "  brindlewick history --package npm:typescript\n"
                  "  brindlewick history show 20261107-093012-345-1a2b3c4d\n"
                  "  brindlewick history clear --yes");

    // Each subcommand has its own options object, shared between the parser's bindings and the
    // callback. The callback's copy of the pointer keeps it alive until the command runs.
    auto list = std::make_shared<ListOptions>();
    cli::App* listCommand = commandLine.addCommand(
        *group, "list", tr("List recorded actions, newest first.", "Festgehaltene Aktionen auflisten, neueste zuerst."),
        [&commandLine, list] { runList(commandLine.context(), *list); });
    // The text 25 is only what the help shows. The value itself is the default in ListOptions, so
    // the two have to be changed together.
    listCommand->add_option("--limit", list->limit, tr("Show at most this many.", "Höchstens so viele zeigen."))
        ->default_str("25");
    list->packageOption = listCommand->add_option(
        "--package", list->package,
        tr("Only actions that touched this package.", "Nur Aktionen, die dieses Paket betrafen."));
    list->output.declare(*listCommand);

    // Holds the id and the output options in one allocation, so that a single pointer keeps both
    // alive for the callback.
    auto show = std::make_shared<std::pair<std::string, OutputOptions>>();
    cli::App* showCommand = commandLine.addCommand(
        *group, "show", tr("Show one action with its complete log.", "Eine Aktion mit vollständigem Log zeigen."),
        [&commandLine, show] { runShow(commandLine.context(), show->first, show->second); });
    showCommand
        ->add_option("id", show->first,
                     tr("Entry ID (see `brindlewick history`).", "Eintrags-ID (siehe `brindlewick history`)."))
        ->required();
    show->second.declare(*showCommand);

    // On the heap because the flag is bound by reference and written during the parse, long after
    // this function has returned.
    auto yes = std::make_shared<bool>(false);
    cli::App* clearCommand =
        commandLine.addCommand(*group, "clear", tr("Delete the whole history.", "Den ganzen Verlauf löschen."),
                               [&commandLine, yes] { runClear(commandLine.context(), *yes); });
    addYesFlag(*clearCommand, *yes);
}

} // namespace brindlewick
