/*
 * Measures the disk space of the package managers and prints it as JSON or as a text report.
 * `registerDiskCommand` binds the parsed options to `runDisk`, which scans the managers, measures
 * what the scan found, narrows the result to the selected managers and only then chooses the
 * output form. The text form is built by `DiskText::render` as one string, in which rows, bars and
 * notes come from the same report. Progress goes through a spinner that has to be stopped before
 * any result is written.
 */
#include "cli/DiskCommand.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/output/FixedWidth.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/usage/DiskUsageService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DiskUsage.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Filled by the argument parser through references taken in `registerDiskCommand`, and read by
// `runDisk` once the command runs.
struct DiskOptions {
    std::vector<ManagerKind> managers;
    bool caches = false;
    OutputOptions output;
};

// Turns a byte count into cells of the 24-cell scale. Anything above zero gets at least one cell:
// 10 of 1000 bytes is a share of 0.24, which rounds to 0 and is raised to 1. The result is not
// capped here, so a count above `fullLength` gives more than 24, and `bar` does the cutting.
// `fullLength` must not be zero.
int cells(std::int64_t bytes, std::int64_t fullLength) {
    if (bytes <= 0) return 0;
    double share = static_cast<double>(bytes) / static_cast<double>(fullLength) * 24.0;
    return std::max(1, static_cast<int>(std::round(share)));
}

void runDisk(Context& context, const DiskOptions& options) {
    std::optional<std::set<ManagerKind>> managers = managerSelection(options.managers);
    ScanReport scan = scanForAction(context, managers, false, !options.output.json);
    ScanFailures::nameMissing(context, scan.managers, managers);

    Terminal terminal(context);
    Spinner spinner(context);
    // The spinner needs a terminal on standard error and is left out for JSON. The same flag
    // guards the stop below, so show and stop stay paired.
    bool progress = !options.output.json && terminal.stderrIsTTY();
    if (progress) spinner.show(tr("Measuring…", "Messe…"));
    DiskUsageService service(
        ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context)),
        context.homeDirectory);
    DiskUsageReport report = service.analyze(scan, context.now, context.stopToken());
    // With a selection, the report keeps only the selected managers; without one it stays as
    // measured. The order of the remaining entries does not change, which matters because `render`
    // takes its bar scale from the first one.
    if (managers) {
        std::erase_if(report.managers, [&](const auto& manager) { return !managers->count(manager.manager); });
    }
    if (progress) spinner.stop();
    endIfStopped(context);

    // JSON is handled before the check for an empty report, so a caller asking for JSON gets a
    // document even when no manager is left, never the sentence below.
    if (options.output.json) {
        options.output.printJSON(context, report);
        return;
    }
    // This return also protects `render`, which reads the first manager without checking that
    // there is one.
    if (report.managers.empty()) {
        context.output() << tr("Nothing measured.", "Nichts gemessen.") << "\n" << std::flush;
        return;
    }
    context.output() << DiskText::render(report, context.homeDirectory, options.caches, terminal.width(),
                                         terminal.colorsEnabled(), terminal.colorDepth())
                     << std::flush;
}

} // namespace

// Needs at least one manager in the report. The parts follow in a fixed order: table, optional
// cache list, notes on what could not be read, totals, and the footnote for the asterisk.
std::string DiskText::render(const DiskUsageReport& report, const std::filesystem::path& home, bool caches,
                             std::optional<int> width, bool colors, Terminal::ColorDepth depth) {
    TextTable table({{tr("Manager", "Manager"), false, false, 4},
                     {tr("Packages", "Pakete"), true, false, 4},
                     {tr("Old versions", "Alte Versionen"), true, false, 4},
                     {"Caches", true, false, 4},
                     {tr("Total", "Gesamt"), true, false, 4},
                     {"", false, true, 10}});
    // All bars share this length, so they can be compared between rows. The minimum of 1 avoids a
    // division by zero when the first manager takes no space.
    std::int64_t fullLength = std::max<std::int64_t>(report.managers.front().totalBytes(), 1);
    bool unsized = false;
    for (const auto& manager : report.managers) {
        if (manager.unsizedCount > 0) unsized = true;
        // A column with nothing to show gets a dim dash instead of a zero size, so the yellow
        // amounts that could be freed stand out.
        auto optionalBytes = [&manager](std::int64_t bytes) -> TextTable::Cell {
            if (bytes > 0) return {formattedBytes(bytes, manager.complete()), TextStyle::yellow};
            return {"–", TextStyle::dim};
        };
        table.addRow(
            {{ManagerKinds::displayName(manager.manager), TextStyle::bold},
             {formattedBytes(manager.packagesBytes, !manager.error) + (manager.unsizedCount > 0 ? "*" : ""),
              manager.error ? TextStyle::yellow : TextStyle::plain},
             optionalBytes(manager.oldVersionsBytes),
             optionalBytes(manager.cacheBytes()),
             {formattedBytes(manager.totalBytes(), manager.complete()), TextStyle::bold},
             {DiskText::bar(manager.packagesBytes, manager.reclaimableBytes(), fullLength), TextStyle::accent}});
    }
    std::string out = table.render(width, colors, depth) + "\n";
    // One line per cache folder: manager ID and size in columns of 10, then the shortened path. A
    // failed read is passed to `formattedBytes` here and explained in a note further down.
    if (caches) {
        out += "\n";
        for (const auto& manager : report.managers)
            for (const auto& cache : manager.caches)
                out += fixedWidth(manager.id(), 10) + " " +
                       fixedWidth(formattedBytes(cache.sizeBytes, !cache.error), 10) + " " +
                       TextStyles::apply(TextStyle::dim, DiskText::abbreviated(cache.path, home), colors, depth) + "\n";
    }
    // What could not be read whole is named; the sums that include it are the least there is.
    for (const auto& manager : report.managers) {
        if (manager.error)
            out +=
                TextStyles::apply(TextStyle::yellow, ManagerKinds::displayName(manager.manager) + ": " + *manager.error,
                                  colors, depth) +
                "\n";
        // These notes appear without `caches` too, because the sums in the table already include
        // the folders concerned.
        for (const auto& cache : manager.caches)
            if (cache.error)
                out += TextStyles::apply(TextStyle::yellow,
                                         DiskText::unreadNote(DiskText::abbreviated(cache.path, home)), colors, depth) +
                       "\n";
    }
    std::string total = formattedBytes(report.totalBytes(), report.complete());
    std::string reclaimable = formattedBytes(report.reclaimableBytes(), report.complete());
    out += "\n" +
           TextStyles::apply(
               TextStyle::dim,
               tr("Total " + total + " · cleaning up could free up to " + reclaimable + " (old versions and caches)",
                  "Gesamt " + total + " · Aufräumen kann bis zu " + reclaimable +
                      " freigeben (alte Versionen und Caches)"),
               colors, depth) +
           "\n";
    // Explains the asterisk added in the packages column, and appears only if at least one row
    // carries it.
    if (unsized)
        out += TextStyles::apply(TextStyle::dim,
                                 tr("* some packages have no known folder and are not counted.",
                                    "* manche Pakete haben keinen bekannten Ordner und zählen nicht mit."),
                                 colors, depth) +
               "\n";
    return out;
}

std::string DiskText::bar(std::int64_t packagesBytes, std::int64_t reclaimableBytes, std::int64_t fullLength) {
    fullLength = std::max<std::int64_t>(fullLength, 1);
    // The package cells are fixed first and the light ones get what is left. With a full length of
    // 48, 45 bytes of packages give 22.5, rounded to 23, and 3 reclaimable bytes give 1.5, rounded
    // to 2; the light part is cut to 1 so that the bar ends at 24.
    int full = std::min(cells(packagesBytes, fullLength), 24);
    int light = std::min(cells(reclaimableBytes, fullLength), 24 - full);
    std::string result;
    for (int i = 0; i < full; ++i) result += "█";
    for (int i = 0; i < light; ++i) result += "░";
    return result;
}

std::string DiskText::unreadNote(const std::string& path) {
    return tr("Could not read everything in " + path + " – its size is at least what is shown.",
              path + " ließ sich nicht ganz lesen – die Größe ist mindestens die gezeigte.");
}

std::string DiskText::abbreviated(const std::string& path, const std::filesystem::path& home) {
    // Trailing slashes are dropped so that the comparison below adds exactly one. A home of "/"
    // alone is kept as it is.
    std::string prefix = home.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // The slash after the prefix makes the match end at a folder boundary: with the home
    // "/Users/me", "/Users/me/Library" becomes "~/Library", while "/Users/meta" stays unchanged.
    if (!prefix.empty() && (path == prefix || text::startsWith(path, prefix + "/")))
        return "~" + path.substr(prefix.size());
    return path;
}

void registerDiskCommand(CommandLine& commandLine, cli::App& root) {
    // The options are shared because parsing and running happen after this function has returned:
    // the callback holds its own pointer, which keeps the fields alive that the flags below write
    // into. `commandLine` is captured by reference and must outlive the callback; its context is
    // fetched only when the command runs.
    auto options = std::make_shared<DiskOptions>();
    cli::App* command =
        commandLine.addCommand(root, "disk",
                               tr("How much space each package manager takes: packages, old versions, caches.",
                                  "Wie viel Platz jeder Paketmanager belegt: Pakete, alte Versionen, Caches."),
                               [&commandLine, options] { runDisk(commandLine.context(), *options); });
    command->footer(tr("Per manager: the installed packages, older versions that are still on disk (Homebrew kegs the "
                       "current version replaced) and the manager's caches (Homebrew "
                       "downloads, npm/npx, pip, uv, Cargo, Go, Composer, NuGet …). Sizes are what the files really "
                       "occupy. Old "
                       "versions and caches are what cleaning up can free – see `brindlewick cleanup`.\n\nExamples:\n",
                       "Pro Manager: die installierten Pakete, ältere Versionen, die noch auf der Platte liegen "
                       "(Homebrew-Kegs, "
                       "die die aktuelle Version ersetzt hat) und die Caches "
                       "des "
                       "Managers (Homebrew-Downloads, npm/npx, pip, uv, Cargo, Go, Composer, NuGet …). Die Größen sind "
                       "das, was "
                       "die Dateien wirklich belegen. Alte Versionen und Caches kann Aufräumen freigeben – siehe "
                       "`brindlewick "
                       "cleanup`.\n\nBeispiele:\n") +
                    "  brindlewick disk\n"
                    "  brindlewick disk --caches\n"
                    "  brindlewick disk -m brew -m npm --json");
    addManagerOption(*command, options->managers);
    command->add_flag("--caches", options->caches, tr("List every cache folder.", "Jeden Cache-Ordner auflisten."));
    options->output.declare(*command);
}

} // namespace brindlewick
