/*
 * Runs `cleanup`: the cache folders are measured, then the managers are scanned, a plan of
 * clean-up commands is made and runPlan carries it out. With --sizes the command ends after the
 * measuring, before any plan exists. The cache list and the plan are independent of each other:
 * the list informs the user, while the commands come from the planner and the scan report, so a
 * folder on the list need not be one that gets cleaned.
 */
#include "cli/CleanupCommand.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/DiskCommand.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ScanFailures.hpp"
#include "core/Context.hpp"
#include "core/output/FixedWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/usage/CacheService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/CacheSizes.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace {

// Filled by the parser and only read by runCleanup. The dry run and the administrator rights are
// settled when the plan is made, not while its commands run.
struct CleanupOptions {
    std::vector<ManagerKind> managers;
    bool dryRun = false;
    bool includePrivileged = false;
    bool sizes = false;
    ActionOptions action;
};

void runCleanup(Context& context, const CleanupOptions& options) {
    std::optional<std::set<ManagerKind>> managers = managerSelection(options.managers);
    // Measured before anything is removed, so the list shows the state before the clean-up and is
    // not updated afterwards.
    CacheSizes sizes = CacheService(context.homeDirectory, context.now, context.stopToken()).sizes(managers);
    // A stop during the measuring leaves sizes that are too small, so the command ends before they
    // are shown.
    endIfStopped(context);
    Terminal terminal(context);
    // Returns before the scan and the planner, so --sizes deletes nothing, whichever other options
    // are given with it.
    if (options.sizes) {
        if (options.action.json)
            context.output() << BrindlewickJSON::encode(sizes, false) << "\n" << std::flush;
        else
            context.output() << CleanupText::render(sizes, terminal.colorsEnabled(), terminal.colorDepth()) << "\n"
                             << std::flush;
        return;
    }
    // In JSON mode the sizes are left out here, so that they do not mix with the events that
    // follow; --sizes is the way to get them as JSON. An empty list is passed over silently,
    // whereas --sizes answers "No caches found."
    if (!options.action.json && !sizes.caches.empty())
        context.output() << CleanupText::render(sizes, terminal.colorsEnabled(), terminal.colorDepth()) << "\n\n"
                         << std::flush;

    EventPrinter printer(context, options.action.json);
    ScanReport report = scanForAction(context, managers, false, !options.action.json);
    ScanFailures::nameMissing(context, report.managers, managers);
    ActionPlanner planner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
    // The planner is told about the dry run, so the plan holds the previews themselves, and a
    // manager without a preview adds no command.
    ActionPlanner::Plan plan = planner.planCleanup(report, options.dryRun, options.includePrivileged);

    PlanRun run;
    run.summary.action = ActionSummary::Action::cleanup;
    run.nothingToDo = [](const ActionSummary&) { return std::optional<std::string>(); };
    run.options = options.action;
    // Set alongside the plan because runPlan only receives commands and cannot be expected to tell
    // a preview from a deletion by itself.
    run.onlyLooks = options.dryRun;
    // Clean-up commands delete; previews do not, unless they need administrator rights. Either kind asks
    // first unless --yes.
    run.confirm = !options.dryRun || std::any_of(plan.commands.begin(), plan.commands.end(), [](const auto& command) {
        return command.privilege != PrivilegeRequirement::none;
    });
    // Counts commands, not managers: if brew contributes both its autoremove and its cleanup, the
    // question speaks of 2. The number is also right for a dry run that has to ask.
    std::string n = std::to_string(plan.commands.size());
    run.question = tr("Run " + n + " clean-up command(s)?", n + " Aufräumbefehl(e) ausführen?");
    // A manager with one failed command of several is reported once, as failed (ActionSummaries::record).
    runPlan(context, printer, plan, run);
}

} // namespace

// Returns the list without a final line feed; the callers add one after --sizes and two before the
// clean-up, which leaves a blank line.
std::string CleanupText::render(const CacheSizes& sizes, bool colors, Terminal::ColorDepth depth) {
    if (sizes.caches.empty()) return tr("No caches found.", "Keine Caches gefunden.");
    // One folder that could not be read completely makes the total a lower bound as well, so the
    // total is formatted as incomplete even if all other sizes are exact.
    bool complete =
        std::none_of(sizes.caches.begin(), sizes.caches.end(), [](const auto& entry) { return entry.error; });
    std::string out = TextStyles::apply(TextStyle::bold, "Caches (" + formattedBytes(sizes.totalBytes, complete) + ")",
                                        colors, depth);
    bool npx = false;
    // Sizes line up at nine columns, or wider for an "at least …" that would not fit.
    std::size_t width = 9;
    // Needs a pass of its own, since the width must be known before the first row is written. If
    // the longest size text has 17 characters, each row is padded to 17; if it has 6, they stay at
    // 9. The text is formatted exactly as in the rows below, or the columns would not line up.
    for (const auto& entry : sizes.caches)
        width = std::max(width, formattedBytes(entry.sizeBytes, !entry.error).size());
    for (const auto& entry : sizes.caches) {
        // Both the manager and the label have to match, so the hint about the npx cache appears
        // only when that cache is in the list, and once at the end.
        if (entry.manager == ManagerKind::npm && entry.label == "npx") npx = true;
        out += "\n  " + fixedWidth(formattedBytes(entry.sizeBytes, !entry.error), width) + "  " +
               ManagerKinds::displayName(entry.manager) + " – " + entry.label + "  " +
               TextStyles::apply(TextStyle::dim, entry.path, colors, depth);
    }
    // A second pass keeps the notes about unreadable folders together below the table instead of
    // between its rows.
    for (const auto& entry : sizes.caches)
        if (entry.error)
            out += "\n" + TextStyles::apply(TextStyle::yellow, "  " + DiskText::unreadNote(entry.path), colors, depth);
    if (npx)
        out += "\n" + TextStyles::apply(TextStyle::dim,
                                        tr("  The npx cache is not touched by cleanup – see brindlewick npx-cache.",
                                           "  Den npx-Cache räumt cleanup nicht auf – siehe brindlewick npx-cache."),
                                        colors, depth);
    return out;
}

void registerCleanupCommand(CommandLine& commandLine, cli::App& root) {
    // The callback keeps the options alive until the command runs; the flags declared below write
    // into them during parsing.
    auto options = std::make_shared<CleanupOptions>();
    cli::App* command =
        commandLine.addCommand(root, "cleanup",
                               tr("Remove orphaned dependencies, old versions and caches.",
                                  "Verwaiste Abhängigkeiten, alte Versionen und Caches entfernen."),
                               [&commandLine, options] { runCleanup(commandLine.context(), *options); });
    command->footer(tr("Runs per manager:\n"
                       "  brew  brew autoremove · brew cleanup\n"
                       "  npm   npm cache verify\n"
                       "  pip   pip3 cache purge\n"
                       "  gem   gem cleanup        (system Ruby only with --include-privileged)\n"
                       "\n"
                       "--dry-run only shows what would be removed (npm is skipped, it has no preview).",
                       "Pro Manager:\n"
                       "  brew  brew autoremove · brew cleanup\n"
                       "  npm   npm cache verify\n"
                       "  pip   pip3 cache purge\n"
                       "  gem   gem cleanup        (System-Ruby nur mit --include-privileged)\n"
                       "\n"
                       "--dry-run zeigt nur, was entfernt würde (npm entfällt, es hat keine Vorschau)."));
    addManagerOption(*command, options->managers);
    command->add_flag(
        "--dry-run", options->dryRun,
        tr("Show what would be removed without removing it.", "Zeigen, was entfernt würde, ohne es zu entfernen."));
    command->add_flag("--include-privileged", options->includePrivileged,
                      tr("Also clean up locations that need administrator rights.",
                         "Auch Orte aufräumen, die Administratorrechte brauchen."));
    command->add_flag("--sizes", options->sizes,
                      tr("Only list the cache folders with their size and stop.",
                         "Nur die Cache-Ordner mit Größe auflisten und aufhören."));
    options->action.declare(*command);
}

} // namespace brindlewick
