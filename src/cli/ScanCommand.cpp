/*
 * Scans the package managers and prints what they hold, and supplies the scan functions that
 * actions use. Both routes build their scanner with the same helper, so adapters, executable
 * lookup and pins are set up alike. For the command, the parsed fields become scan options, the
 * scanner reports progress through callbacks, and the packages are filtered and sorted before they
 * go out as JSON or as tables. A pins warning is held back until that output is written, whereas
 * the action scanners print theirs during the scan.
 */
#include "cli/ScanCommand.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/Spinner.hpp"
#include "cli/Welcome.hpp"
#include "core/Context.hpp"
#include "core/config/PinStore.hpp"
#include "core/output/ReportRenderer.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// Binds the options to the fields of this object, and the `--sort` handler captures `this`. The
// object must therefore stay at its address until parsing is over.
void ScanCommand::declare(cli::App& command) {
    output.declare(command);
    addManagerOption(command, managers,
                     tr("Only scan this manager (repeatable).", "Nur diesen Manager scannen (mehrfach möglich)."));
    command.add_flag("--skip-outdated", skipOutdated,
                     tr("Skip the (slow, network-bound) check for newer versions.",
                        "Die (langsame, netzwerkgebundene) Prüfung auf neue Versionen überspringen."));
    command.add_flag("--no-index-refresh", noIndexRefresh,
                     tr("Do not run `brew update` before the check (the comparison then uses Homebrew's local "
                        "index as it is).",
                        "Vor der Prüfung kein `brew update` ausführen (der Vergleich nutzt dann den lokalen "
                        "Homebrew-Index, wie er ist)."));
    command.add_flag("--outdated-only", outdatedOnly,
                     tr("Only list outdated packages.", "Nur veraltete Pakete auflisten."));
    command.add_flag("--pinned-only", pinnedOnly, tr("Only list pinned packages.", "Nur gepinnte Pakete auflisten."));
    command.add_flag("--wide", wide,
                     tr("Show install date, install reason and description columns.",
                        "Spalten für Installationsdatum, Installationsgrund und Beschreibung anzeigen."));
    // Only the three words: a mapping validator would also let the numbers it maps to through.
    static const std::map<std::string, SortKey> sortKeys{
        {"manager", SortKey::manager}, {"name", SortKey::name}, {"installed", SortKey::installed}};
    // `at` throws for a word missing from the map, so the words in `valueChoice` and the keys of
    // `sortKeys` have to stay the same set.
    command
        .add_option_function<std::string>(
            "--sort", [this](const std::string& word) { sort = sortKeys.at(word); },
            tr("Sort by manager (default), name or installed (newest first).",
               "Sortieren nach manager (Standard), name oder installed (neueste zuerst)."))
        ->check(valueChoice({"manager", "name", "installed"}))
        ->default_str("manager");
    addTimeoutOption(command, timeout);
}

// Takes the list by value, which leaves the choice to the caller: the JSON path moves its packages
// in, the table path passes a copy.
std::vector<ManagedPackage> ScanCommand::listed(std::vector<ManagedPackage> list, bool outdatedOnly, bool pinnedOnly,
                                                SortKey sort) {
    // A filter that is off removes nothing. With both on, an outdated package without a pin is
    // dropped by the second half of the condition.
    std::erase_if(list, [&](const ManagedPackage& package) {
        return (outdatedOnly && !package.isOutdated) || (pinnedOnly && !package.pin.isPinned);
    });
    switch (sort) {
    case SortKey::manager:
        break;
    case SortKey::name: {
        // One collation key per name; comparing keys is cheap, collating on every comparison is not.
        NameCollation collation(AppLanguages::rawValue(L10n::language()));
        // Each key carries the position of its package, so only the small pairs are sorted and
        // each package is moved once. Names b, a, a give the pairs (b,0), (a,1), (a,2) and then
        // the order 1, 2, 0. The comparison looks at the key alone; the stable sort keeps equal
        // names in their earlier order.
        std::vector<std::pair<std::string, size_t>> keys;
        keys.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(collation.key(list[i].name), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ManagedPackage> sorted;
        sorted.reserve(list.size());
        for (const auto& [key, index] : keys) sorted.push_back(std::move(list[index]));
        list = std::move(sorted);
        break;
    }
    case SortKey::installed:
        // Undated packages count as the most distant past, so they come last.
        std::stable_sort(list.begin(), list.end(), [](const ManagedPackage& a, const ManagedPackage& b) {
            // The test of `a` has to come first. Two undated packages then compare as false both
            // ways, as a sort requires; with the tests swapped each would come before the other,
            // and the sort's behaviour would be undefined.
            if (!a.installedAt) return false;
            if (!b.installedAt) return true;
            return *a.installedAt > *b.installedAt;
        });
        break;
    }
    return list;
}

namespace {

// The finished text also serves as the key by which the action scanners recognise a repeated
// warning, so it should hold nothing that changes from scan to scan.
std::string pinsUnreadableWarning(const std::filesystem::path& file, const LocalizedError& error) {
    return tr("Could not read the pins file " + quoted(file.string()) + "; the tool's own pins are not applied (" +
                  error.what() + ")",
              "Die Pin-Datei " + quoted(file.string()) +
                  " konnte nicht gelesen werden; die eigenen Pins des Tools fehlen (" + error.what() + ")");
}

// Builds a new scanner and pin store on each call, so separate scans do not share a scanner
// object.
SystemScanner defaultScanner(const Context& context) {
    return SystemScanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context),
                         PinStore(PinStore::defaultURL(context)), context);
}

} // namespace

// Returns functions that take the context at each call instead of storing one. The record of
// printed warnings is shared by the copies of `scan` and starts empty with each call of this
// function.
ActionScanners systemActionScanners() {
    ActionScanners scanners;
    // An action scans before it plans, after it ran to check what it claims, and for the history: the same
    // damaged pins file is said once.
    struct Warned {
        std::mutex lock;
        std::set<std::string> lines;
    };
    auto warned = std::make_shared<Warned>();
    scanners.scan = [warned](const Context& context, const std::optional<std::set<ManagerKind>>& managers,
                             bool checkOutdated) {
        // Only the check for newer versions is set here; timeout and index refresh keep the
        // defaults of `ScanOptions`.
        ScanOptions options;
        options.checkOutdated = checkOutdated;
        return defaultScanner(context).scan(managers, options, {},
                                            [&](const std::filesystem::path& file, const LocalizedError& error) {
                                                std::string line = pinsUnreadableWarning(file, error);
                                                {
                                                    // `insert` reports false for a line already in the
                                                    // set, and the callback then returns silently. The
                                                    // lock covers only this test, not the printing. A
                                                    // different error for the same file makes a
                                                    // different line and is printed too.
                                                    std::lock_guard guard(warned->lock);
                                                    if (!warned->lines.insert(line).second) return;
                                                }
                                                Console::warning(context, line);
                                            });
    };
    scanners.detectManagers = [](const Context& context, const std::set<ManagerKind>& managers) {
        return defaultScanner(context).detectManagers(managers, false);
    };
    return scanners;
}

// The state of one scan lives in local variables that the callbacks capture by reference, so the
// callbacks must not be used after this function has returned.
void ScanCommand::run(Context& context) const {
    // A bare `brindlewick` on a terminal is greeted before the scan starts below the picture.
    if (Welcome::shouldShow(ActionContext::shared().arguments(), context)) Welcome::show(context);
    Terminal terminal(context);
    SystemScanner scanner = defaultScanner(context);

    std::optional<std::set<ManagerKind>> selection = managerSelection(managers);
    // The denominator of the progress text: the number of chosen managers, or of all adapters when
    // none were chosen.
    int total = selection ? static_cast<int>(selection->size()) : static_cast<int>(scanner.adapters().size());

    // What counts is whether stderr is a terminal, not stdout, so the progress still shows when
    // the listing is redirected to a file.
    bool showProgress = !output.json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress)
        spinner.show(tr("Scanning " + std::to_string(total) + " package managers…",
                        "Scanne " + std::to_string(total) + " Paketmanager…"));

    ScanOptions options;
    // The command's flags switch things off while the scan options switch them on, hence the
    // negations here and for the index refresh.
    options.checkOutdated = !skipOutdated;
    options.timeout = std::chrono::seconds(timeout);
    options.refreshIndex = !noIndexRefresh;

    // The progress names the managers still at work (a slow one is what the user waits for), in the order
    // they are scanned; only the last one finished is named when none is left.
    std::mutex progressLock;
    // `done` and `running` change as managers finish, which can happen in parallel, so the
    // callback touches them only under `progressLock`.
    int done = 0;
    std::vector<ManagerKind> running;
    for (const auto& adapter : scanner.adapters())
        if (!selection || selection->count(adapter->kind())) running.push_back(adapter->kind());
    auto onManagerFinished = [&](const ManagerStatus& status) {
        if (output.json) return;
        std::lock_guard guard(progressLock);
        // Counted before the text is built: with three managers the first to finish gives "1/3"
        // and names the other two as waiting. The spinner is updated under the same lock, so an
        // older count cannot replace a newer one.
        ++done;
        std::erase(running, status.kind);
        std::string n = std::to_string(done) + "/" + std::to_string(total);
        if (!showProgress) return;
        if (running.empty()) {
            spinner.show(tr("Scanning… " + n + " – " + status.displayName + " done",
                            "Scanne… " + n + " – " + status.displayName + " fertig"));
            return;
        }
        std::vector<std::string> names;
        for (ManagerKind kind : running) names.push_back(ManagerKinds::displayName(kind));
        std::string waiting = text::join(names, ", ");
        spinner.show(tr("Scanning… " + n + " – waiting for " + waiting, "Scanne… " + n + " – warte auf " + waiting));
    };
    // A damaged pins file must not end the scan, but the user has to learn that their pins were not applied.
    std::optional<std::string> pinsWarning;
    // Only remembered here, since a warning printed during the scan could run into the spinner's
    // line. It is printed after the JSON document or the tables.
    auto onPinsUnreadable = [&](const std::filesystem::path& file, const LocalizedError& error) {
        pinsWarning = pinsUnreadableWarning(file, error);
    };

    ScanReport report = scanner.scan(selection, options, onManagerFinished, onPinsUnreadable);
    // The spinner has to be stopped before anything else is written, or its line could mix with
    // the output.
    if (showProgress) spinner.stop();
    endIfStopped(context);

    if (output.json) {
        // Thousands of packages: listed in place, without a copy.
        report.packages = listed(std::move(report.packages), outdatedOnly, pinnedOnly, sort);
        // The filters have shortened only the package list. The manager statuses stay as scanned,
        // so a manager's package count can be higher than the number of its packages in the
        // document.
        output.printScanJSON(context, report);
        if (pinsWarning) Console::warning(context, *pinsWarning);
        return;
    }

    // Copied rather than moved, because the summary further down still needs the complete report
    // next to the number of packages listed.
    std::vector<ManagedPackage> list = listed(report.packages, outdatedOnly, pinnedOnly, sort);

    std::ostream& out = context.output();
    out << ReportRenderer::managersTable(report.managers, true)
               .render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth())
        << "\n\n";
    // An empty list gets a sentence instead of an empty table, whether nothing is installed or the
    // filters removed everything.
    if (!list.empty())
        out << ReportRenderer::packagesTable(list, wide, report.outdatedChecked)
                   .render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth())
            << "\n";
    else
        out << tr("No packages match.", "Keine passenden Pakete.") << "\n";
    out << "\n"
        << TextStyles::apply(TextStyle::dim, ReportRenderer::summary(report, static_cast<int>(list.size())),
                             terminal.colorsEnabled(), terminal.colorDepth())
        << "\n";
    // Flushed so that the tables are out before the warnings that follow.
    out.flush();

    // Every status is passed on, including those of managers without an error; deciding what is
    // worth a message is left to `scanProblem`.
    for (const auto& status : report.managers) Console::scanProblem(context, status, true);
    if (pinsWarning) Console::warning(context, *pinsWarning);
}

// The callback shares ownership of the command object, so the fields the options write to live as
// long as the callback does.
void registerScanCommand(CommandLine& commandLine, cli::App& root) {
    auto command = std::make_shared<ScanCommand>();
    cli::App* app = commandLine.addCommand(root, "scan",
                                           tr("Scan all package managers in parallel and list installed packages.",
                                              "Alle Paketmanager parallel scannen und installierte Pakete auflisten."),
                                           [&commandLine, command] { command->run(commandLine.context()); });
    command->declare(*app);
}

} // namespace brindlewick
