/*
 * Takes a `search` call from the command line to printed hits. Registration ties one shared
 * SearchCommand to the parser, to a check and to the run callback. The check rejects bad terms,
 * limits and managers; the run builds a service of its own from the same adapters, asks it for one
 * report and then either prints that as JSON or hands it to the renderer. Warnings about single
 * managers go out before the table, and the renderer itself only builds a string, so writing stays
 * with the run.
 */
#include "cli/SearchCommand.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/search/SearchService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Called once for the check and once for the run. Both need the same set of adapters, since the
// run relies on what the check found out about the chosen managers.
SearchService defaultService(const Context& context) {
    return SearchService(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context), context);
}

// These three look a term up as an exact project name, so an empty result may only mean that the
// name was incomplete. The run uses this to decide whether to print its hint.
bool isPythonIndexManager(ManagerKind kind) {
    return kind == ManagerKind::pip || kind == ManagerKind::pipx || kind == ManagerKind::uv;
}

} // namespace

void SearchCommand::declare(cli::App& command) {
    command.add_option("query", query, tr("Search term.", "Suchbegriff."))->required();
    addManagerOption(command, managers);
    // The text "10" is written by hand and has to stay in step with the initial value of `limit`
    // in the struct.
    command.add_option("--limit", limit, tr("Maximum results per manager.", "Höchstens so viele Treffer pro Manager."))
        ->default_str("10");
    output.declare(command);
}

// The check and the run both take the term from here, so what was checked is exactly what is
// searched. `search foo bar` gives "foo bar"; a query of blanks only gives an empty string, which
// the check refuses.
std::string SearchCommand::term() const { return text::trimmedBlanks(text::join(query, " ")); }

void SearchCommand::validate(const SearchService& service) const {
    std::string searched = term();
    if (searched.empty()) throw ValidationError("Enter a search term.", "Bitte einen Suchbegriff angeben.");
    // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused.
    if (limit < 1 || limit > 100)
        throw ValidationError("--limit must be between 1 and 100.", "--limit muss zwischen 1 und 100 liegen.");
    std::vector<ManagerKind> searchable = service.searchableManagers();
    for (ManagerKind kind : managers)
        if (std::find(searchable.begin(), searchable.end(), kind) == searchable.end())
            throw ValidationError(ManagerKinds::displayName(kind) + " cannot be searched.",
                                  ManagerKinds::displayName(kind) + " kann nicht durchsucht werden.");
    // A term that begins with "-" must never reach a manager as an option. A manager that would receive it as
    // a bare argument refuses it when the user chose it; without a choice such managers are left out of the
    // search (see run).
    if (text::startsWith(searched, "-")) {
        for (const auto& adapter : service.adapters()) {
            bool chosen = std::find(managers.begin(), managers.end(), adapter->kind()) != managers.end();
            if (chosen && !adapter->searchTakesDashQuery()) {
                std::string name = ManagerKinds::displayName(adapter->kind());
                throw ValidationError(name + " cannot search for a term that begins with “-”.",
                                      name + " kann nicht nach einem Begriff suchen, der mit „-“ beginnt.");
            }
        }
    }
}

void SearchCommand::run(Context& context) const {
    Terminal terminal(context);
    // In JSON mode, or when stderr is not a terminal, the spinner is never shown; the same flag
    // guards the stop further down, so the two calls stay paired.
    bool showProgress = !output.json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress) spinner.show(tr("Searching…", "Suche…"));

    SearchService service = defaultService(context);
    std::string searched = term();
    std::optional<std::set<ManagerKind>> selection = managerSelection(managers);
    // Applies only without -m. The set is created before the loop, so if no adapter accepts such a
    // term the selection is an empty set and not an absent one, which would stand for "no
    // restriction". A choice made with -m is left as it is, because the check has already refused
    // unsuitable managers.
    if (!selection && text::startsWith(searched, "-")) {
        selection.emplace();
        for (const auto& adapter : service.adapters())
            if (adapter->searchTakesDashQuery()) selection->insert(adapter->kind());
    }
    SearchReport report = service.search(searched, selection, limit, true);
    if (showProgress) spinner.stop();
    // Stands after the spinner is gone and before the first warning or result, so if the command
    // ends here no half-written report is left behind.
    endIfStopped(context);
    // A manager asked for with -m that is not installed searched nothing: it is named, never "Nothing found".
    if (!managers.empty()) {
        std::vector<ManagerKind> missing;
        for (const auto& manager : report.managers)
            if (!manager.available) missing.push_back(manager.kind);
        // The number missing is compared with the managers in the report, not with the -m
        // arguments, which may name one twice. With two managers in the report, two missing ends
        // the command with an error, while one missing only warns and the other's hits are still
        // shown. This comes before the JSON branch, so the error applies there too.
        ScanFailures::nameMissing(context, missing, !missing.empty() && missing.size() == report.managers.size());
    }

    if (output.json) {
        output.printJSON(context, report);
        return;
    }
    for (const auto& manager : report.managers)
        if (manager.error) Console::warning(context, manager.displayName + ": " + *manager.error);

    std::ostream& out = context.output();
    if (!report.results.empty()) {
        out << SearchRenderer::render(report, terminal.width(), terminal.colorsEnabled(), terminal.colorDepth())
            << "\n";
    } else {
        // The term is the user's own input and is echoed, so it goes through forTerminal first.
        std::string shown = text::forTerminal(searched);
        out << tr("Nothing found for “" + shown + "”.", "Nichts gefunden für „" + shown + "“.") << "\n";
        // Looks at the managers in the report, so the hint can also appear when no -m was given.
        bool pythonIndex = std::any_of(report.managers.begin(), report.managers.end(),
                                       [](const auto& manager) { return isPythonIndexManager(manager.kind); });
        if (pythonIndex)
            out << TextStyles::apply(TextStyle::dim,
                                     tr("PyPI (pip, pipx, uv) only finds exact project names.",
                                        "PyPI (pip, pipx, uv) findet nur genaue Projektnamen."),
                                     terminal.colorsEnabled(), terminal.colorDepth())
                << "\n";
    }
    out.flush();
}

std::string SearchRenderer::render(const SearchReport& report, std::optional<int> width, bool colors,
                                   Terminal::ColorDepth depth) {
    // The cells of each row below must follow this column order.
    TextTable table({{tr("ID", "ID"), false, false, 4},
                     {tr("Version", "Version"), false, false, 4, TextTable::Content::version},
                     {tr("Status", "Status"), false, false, 4},
                     {tr("Description", "Beschreibung"), false, true, 4, TextTable::Content::description}});
    for (const auto& hit : report.results) {
        // An installed version wins over the admin mark: a hit that has both shows only "installed
        // …".
        TextTable::Cell status{"–", TextStyle::dim};
        if (hit.installedVersion)
            status = {tr("installed ", "installiert ") + *hit.installedVersion, TextStyle::green};
        else if (hit.requiresPrivileges)
            status = {tr("– (admin)", "– (Admin)"), TextStyle::dim};
        std::string description;
        // Avoids repeating the ID column. With identifier "editor" and name "Text Editor", the
        // cell reads "Text Editor – Edits text", or just "Text Editor" when the description is
        // absent or empty; if the name equals the identifier, only the description is shown.
        if (hit.name == hit.identifier())
            description = hit.description.value_or("");
        else if (hit.description && !hit.description->empty())
            description = hit.name + " – " + *hit.description;
        else
            description = hit.name;
        table.addRow({{hit.id(), TextStyle::bold},
                      {hit.version.value_or("–"), TextStyle::dim},
                      status,
                      {description, TextStyle::plain}});
    }

    std::vector<std::string> notes;
    for (const auto& hit : report.results) {
        if (!hit.note) continue;
        std::string note = ManagerKinds::rawValue(hit.manager()) + ": " + *hit.note;
        // Compared with the manager prefix included: a note repeated by many hits of one manager
        // appears once, while the same words from two managers appear twice. First-seen order is
        // kept.
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }

    std::vector<std::string> counts;
    // A manager that was searched and found nothing is still listed with 0; one that is not
    // installed or failed is left out, because a 0 there would be misleading.
    for (const auto& manager : report.managers)
        if (manager.available && !manager.error)
            counts.push_back(ManagerKinds::rawValue(manager.kind) + " " + std::to_string(manager.resultCount));
    std::string footer =
        trCount(static_cast<long long>(report.results.size()), "result", "results", "Treffer", "Treffer") + " (" +
        text::join(counts, " · ") +
        tr(") · install with: brindlewick install <ID>", ") · installieren mit: brindlewick install <ID>");

    std::string rendered = table.render(width, colors, depth);
    rendered += "\n";
    // Each note starts with its own line break, so the break added after the loop yields the empty
    // line before the footer. Without notes, the breaks around this block already give that single
    // empty line.
    for (const auto& note : notes)
        rendered += "\n" + TextStyles::apply(TextStyle::yellow, "⚠ " + text::forTerminal(note), colors, depth);
    if (!notes.empty()) rendered += "\n";
    rendered += "\n" + TextStyles::apply(TextStyle::dim, footer, colors, depth);
    return rendered;
}

void registerSearchCommand(CommandLine& commandLine, cli::App& root) {
    // Parsing happens after this function has returned. The callbacks hold the shared pointer,
    // which keeps the fields that the options fill alive until the check and the run read them.
    auto command = std::make_shared<SearchCommand>();
    cli::App* app = commandLine.addCommand(root, "search",
                                           tr("Search the package managers for packages to install.",
                                              "In den Paketmanagern nach Paketen zum Installieren suchen."),
                                           [&commandLine, command] { command->run(commandLine.context()); });
    app->footer(tr("Asks every installed package manager at once: brew search, port search, npm search, cargo "
                   "search, composer search and mas search; RubyGems and PyPI are asked directly. PyPI (pip, "
                   "pipx, uv) has no search – there the query must be the exact project name. Exact matches come "
                   "first. Packages that are already installed are marked.\n\nExamples:\n  brindlewick search "
                   "ripgrep\n  brindlewick search firefox -m cask\n  brindlewick search black -m pipx -m uv --json",
                   "Fragt alle installierten Paketmanager gleichzeitig: brew search, port search, npm search, "
                   "cargo search, composer search und mas search; RubyGems und PyPI werden direkt gefragt. PyPI "
                   "(pip, pipx, uv) hat keine Suche – dort muss der Begriff der genaue Projektname sein. Exakte "
                   "Treffer kommen zuerst. Bereits installierte Pakete sind markiert.\n\nBeispiele:\n  "
                   "brindlewick search ripgrep\n  brindlewick search firefox -m cask\n  brindlewick search black "
                   "-m pipx -m uv --json"));
    command->declare(*app);
    commandLine.addCheck(*app, [&commandLine, command] { command->validate(defaultService(commandLine.context())); });
}

} // namespace brindlewick
