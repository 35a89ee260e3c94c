/*
 * Finds the files an app left in the user's Library folder and either lists them or moves them to
 * the Trash. The registration binds the parser to a shared options struct, and the command's
 * callback hands that struct to runLeftovers. There the typed app is resolved to a name, bundle ID
 * and app, a report is built from these, and the run ends as JSON, as the table of printReport or
 * in the plan runner. The report is built anew on each run, so a --trash call works on what is
 * found then and not on an earlier listing. A report with an error, or an installed app without
 * --force, stops the --trash path before any plan is made.
 */
#include "cli/LeftoversCommand.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/ShellQuote.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/DiskCommand.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/inventory/AppInventory.hpp"
#include "core/leftovers/LeftoverService.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/LeftoverReport.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Filled by the parser, read when the callback runs. Without --trash only the app and the JSON
// flag have an effect; paths, name matches, force and dry run are read on the --trash path alone.
struct LeftoversOptions {
    std::string app;
    bool trash = false;
    bool includeNameMatches = false;
    bool force = false;
    // Empty stands for no restriction, not for "move nothing": runLeftovers then hands the planner
    // no set at all.
    std::vector<std::string> paths;
    bool dryRun = false;
    ActionOptions action;
};

// Collects the whole text in one string and writes it once at the end. The argument is the app as
// the user typed it: the suggested command repeats it, so that it resolves the same way again,
// while the heading shows the name from the report.
void printReport(Context& context, const LeftoverReport& report, const std::string& argument) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    std::string header = text::forTerminal(report.name);
    if (report.bundleID) header += " (" + text::forTerminal(*report.bundleID) + ")";
    std::string out = TextStyles::apply(TextStyle::bold, header, colors, depth) + "\n";
    // Without a bundle ID there is nothing to match by except the name, so the note comes before
    // the rows it puts in doubt.
    if (!report.bundleID)
        out += TextStyles::apply(TextStyle::dim,
                                 tr("No bundle identifier known – only folders named like the app are listed. Pass the "
                                    "bundle identifier for a reliable search.",
                                    "Keine Bundle-ID bekannt – nur Ordner mit dem Namen der App werden gezeigt. Für "
                                    "eine verlässliche Suche die Bundle-ID angeben."),
                                 colors, depth) +
               "\n";
    if (report.appInstalled)
        out += TextStyles::apply(TextStyle::yellow,
                                 tr("The app is still installed – its files are in use.",
                                    "Die App ist noch installiert – ihre Dateien sind in Benutzung."),
                                 colors, depth) +
               "\n";
    // The heading and the notes above still appear for an empty report. Leaving here also keeps
    // none_of below from running on an empty list, where it is true and would add a flag for
    // moving nothing.
    if (report.items.empty()) {
        out += tr("No leftovers found.", "Keine Reste gefunden.") + "\n";
        context.output() << out << std::flush;
        return;
    }
    TextTable table({{tr("Kind", "Art"), false, false, 4},
                     {tr("Size", "Größe"), false, false, 4},
                     {tr("Match", "Treffer"), false, false, 4},
                     // --path takes the path as printed: it stays whole.
                     {tr("Path", "Pfad"), false, false, 4, TextTable::Content::typed}});
    // A folder that could not be read whole shows the least it takes, and is named below the table.
    std::vector<std::string> unread;
    for (const auto& item : report.items) {
        bool byID = item.match == LeftoverReport::Item::Match::bundleID;
        // The second argument is true only for an item read without an error. The same error turns
        // the size yellow and puts the path on the list below the table.
        std::string size = formattedBytes(item.sizeBytes, !item.error);
        if (item.error) unread.push_back(DiskText::abbreviated(item.path, context.homeDirectory));
        table.addRow({{displayName(item.category), TextStyle::bold},
                      {size, item.error ? TextStyle::yellow : TextStyle::dim},
                      {byID ? "Bundle-ID" : tr("name only", "nur Name"), byID ? TextStyle::info : TextStyle::yellow},
                      {DiskText::abbreviated(item.path, context.homeDirectory), TextStyle::dim}});
    }
    out += table.render(terminal.width(), colors, depth) + "\n";
    for (const auto& path : unread)
        out += TextStyles::apply(TextStyle::yellow,
                                 tr("Could not read everything in " + path +
                                        " (macOS may ask before another app's files are read) – its size is at least "
                                        "what is shown.",
                                    path + " ließ sich nicht ganz lesen (macOS fragt womöglich, bevor Dateien einer "
                                           "anderen App gelesen werden) – die Größe ist mindestens die gezeigte."),
                                 colors, depth) +
               "\n";
    // One folder that could not be read whole is enough to make the sum a lower bound, so the
    // total counts as exact only when the unread list is empty.
    std::string total = formattedBytes(report.totalBytes(), unread.empty());
    // The command that moves what the table lists: folders that only match by name move only when asked for,
    // so the flag is named when nothing else would move.
    bool onlyByName = std::none_of(report.items.begin(), report.items.end(), [](const auto& item) {
        // Three name matches and no ID match make this true, and the flag is added. One ID match
        // among them makes it false: the suggested command then goes without the flag and leaves
        // the name matches where they are.
        return item.match == LeftoverReport::Item::Match::bundleID;
    });
    // Goes through the shell quoting so that an app name with a blank in it stays one argument
    // when the line is pasted.
    std::string again = shellJoined({text::forTerminal(argument), "--trash"});
    if (onlyByName) again += " --include-name-matches";
    // The files of an app that is still installed move only with --force: the command says so, and what to do
    // first, instead of offering one that would refuse.
    std::string hint = report.appInstalled
                           ? tr("Total " + total +
                                    " – quit and remove the app first; to move them to the Trash while it is "
                                    "installed: brindlewick leftovers " +
                                    again + " --force",
                                "Zusammen " + total +
                                    " – zuerst die App beenden und entfernen; um sie in den Papierkorb zu "
                                    "legen, während sie installiert ist: brindlewick leftovers " +
                                    again + " --force")
                           : tr("Total " + total + " – move to the Trash: brindlewick leftovers " + again,
                                "Zusammen " + total + " – in den Papierkorb: brindlewick leftovers " + again);
    out += TextStyles::apply(TextStyle::dim, hint, colors, depth) + "\n";
    context.output() << out << std::flush;
}

// Works in a fixed order: resolve, report, then either show or check, plan and run. Each refusal
// is thrown as a CLIError before the first step that changes something, which is making the Trash
// folder.
void runLeftovers(Context& context, const LeftoversOptions& options) {
    std::filesystem::path library = context.homeDirectory / "Library";
    // The app may be gone already, so the result is a name with an optional bundle ID and app
    // rather than an app that has to exist. The search for leftovers rests on these three values.
    auto resolved = LeftoverService::resolve(options.app, AppInventory::defaultRoots(context), context.homeDirectory);
    LeftoverReport report =
        LeftoverService(library, context.now).report(resolved.name, resolved.bundleID, resolved.app);

    if (!options.trash) {
        // JSON goes out before the error check: a report that holds an error is still printed for
        // the caller to read. Only the table below turns that error into a failed command.
        if (options.action.json) {
            context.output() << BrindlewickJSON::encode(report, true) << "\n" << std::flush;
            return;
        }
        if (report.error) throw CLIError(*report.error);
        printReport(context, report, options.app);
        return;
    }
    // With --trash an error ends the command in JSON mode too, since a plan must not be built on a
    // report that failed.
    if (report.error) throw CLIError(*report.error);
    std::string name = text::forTerminal(report.name);
    // Checked before the dry run is looked at, so even `--trash --dry-run` needs --force while the
    // app is installed.
    if (report.appInstalled && !options.force)
        throw CLIError(tr(name + " is still installed – remove the app first, or pass --force.",
                          name + " ist noch installiert – zuerst die App entfernen oder --force angeben."));
    std::optional<std::set<std::string>> only;
    // The table prints paths below the home folder as "~/…"; quoted, the shell leaves the "~" to us.
    if (!options.paths.empty()) {
        // Creates the set before filling it, because an absent set and a set with entries mean
        // different things to the planner: everything found, or just these paths.
        only.emplace();
        // "~/Library/Caches/x" loses its first two characters and becomes "Library/Caches/x" below
        // the home folder. Cutting off only the "~" would leave "/Library/Caches/x", an absolute
        // path, and joining that would drop the home folder. A path that does not start with "~/"
        // is passed on as typed.
        for (const auto& path : options.paths)
            only->insert(path.rfind("~/", 0) == 0 ? (context.homeDirectory / path.substr(2)).string() : path);
    }
    // The report service above was given the clock itself; the planner gets one moment read from
    // it here.
    ActionPlanner::Plan plan =
        LeftoverService::plan(report, options.includeNameMatches, only, library, context.homeDirectory, context.now());

    // The Trash of a home folder that never had one (a fresh account, a system other than macOS) is made
    // first, or every move would fail for want of it.
    if (!options.dryRun && !plan.commands.empty()) {
        // The overloads with an error code do not throw, so a failure here does not end the
        // command and the plan still runs. create_directories returns true only when it made the
        // folder, so a Trash that was there keeps its permissions; a new one gets owner-only
        // access.
        std::error_code error;
        if (std::filesystem::create_directories(context.homeDirectory / ".Trash", error))
            std::filesystem::permissions(context.homeDirectory / ".Trash", std::filesystem::perms::owner_all, error);
    }
    PlanRun run;
    run.summary.action = ActionSummary::Action::cleanup;
    run.dryRun = options.dryRun;
    run.options = options.action;
    // Counts the planned commands, not the rows of the report: name matches left out and paths not
    // chosen make it smaller than what the table showed.
    std::string n = std::to_string(plan.commands.size());
    run.question = tr("Move " + n + " item(s) of " + name + " to the Trash?",
                      n + " Objekt(e) von " + name + " in den Papierkorb legen?");
    // The shared runner takes over from here with the question, the dry-run flag and the action
    // options; nothing has been moved up to this point.
    runPlan(context, plan, run);
}

} // namespace

// The parser writes into the options after this function has returned, so they live in a shared
// pointer that the callback holds as well. The command line is captured by reference and has to
// outlive the callback.
void registerLeftoversCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<LeftoversOptions>();
    cli::App* command =
        commandLine.addCommand(root, "leftovers",
                               tr("Find what an app left in ~/Library – and move it to the Trash.",
                                  "Finden, was eine App in ~/Library hinterlassen hat – und in den Papierkorb legen."),
                               [&commandLine, options] { runLeftovers(commandLine.context(), *options); });
    // The examples are appended after the translated part, so both languages show the same
    // commands and a new one is added in one place.
    command->footer(
        tr("Looks for files named after the app's bundle identifier in Application Support, Caches, "
           "Preferences, "
           "Containers, Group Containers, Saved Application State, LaunchAgents, Logs and web data. Folders "
           "that only "
           "carry the app's name are listed as hints (match: name) and are only moved with "
           "--include-name-matches. "
           "Nothing from Apple is ever listed. With --trash the files go to the Trash (restorable, no "
           "password); an "
           "app that is still installed is only touched with --force.\n\n"
           "The app can be a name, a bundle identifier, a path or an `app:` package ID – also one that is "
           "already "
           "gone.\n\nExamples:\n",
           "Sucht Dateien, die nach der Bundle-ID der App benannt sind, in Application Support, Caches, "
           "Preferences, "
           "Containers, Group Containers, Saved Application State, LaunchAgents, Logs und Webdaten. Ordner, "
           "die nur "
           "den Namen der App tragen, erscheinen als Hinweis (match: name) und werden nur mit "
           "--include-name-matches "
           "verschoben. Von Apple wird nie etwas aufgelistet. Mit --trash landen die Dateien im Papierkorb "
           "(wiederherstellbar, ohne Passwort); eine noch installierte App wird nur mit --force "
           "angefasst.\n\n"
           "Die App kann ein Name, eine Bundle-ID, ein Pfad oder eine `app:`-Paket-ID sein – auch eine, die "
           "schon weg "
           "ist.\n\nBeispiele:\n") +
        "  brindlewick leftovers Tablecraft\n"
        "  brindlewick leftovers com.tablecraft.mac --json\n"
        "  brindlewick leftovers Tablecraft --trash --dry-run\n"
        "  brindlewick leftovers Tablecraft --trash --include-name-matches --yes");
    command
        ->add_option("app", options->app,
                     tr("App name, bundle identifier, path or app: package ID.",
                        "App-Name, Bundle-ID, Pfad oder app:-Paket-ID."))
        ->required();
    command->add_flag("--trash", options->trash,
                      tr("Move the files to the Trash.", "Die Dateien in den Papierkorb legen."));
    command->add_flag(
        "--include-name-matches", options->includeNameMatches,
        tr("Also move folders that only match by name.", "Auch Ordner verschieben, die nur nach Name passen."));
    command->add_flag(
        "--force", options->force,
        tr("Also when the app itself is still installed.", "Auch wenn die App selbst noch installiert ist."));
    // An option bound to a list would otherwise take all the words that follow. With extra
    // arguments off, each --path takes one value, so in `--path a --path b Tablecraft` the last
    // word is still the app.
    command
        ->add_option("--path", options->paths,
                     tr("With --trash: only this file (repeatable); default is everything found.",
                        "Mit --trash: nur diese Datei (mehrfach möglich); Standard ist alles Gefundene."))
        ->allow_extra_args(false);
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
}

} // namespace brindlewick
