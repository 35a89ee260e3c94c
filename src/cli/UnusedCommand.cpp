/*
 * Lists packages that have probably gone unused for a given number of days, as a table or a JSON
 * document. A scan feeds the usage analyser together with the shell history; candidates with
 * something still running then lose that mark, and only after that is the candidate list taken for
 * the output. The spinner covers the analysis and the service search and is stopped before a
 * result is written. Nothing is removed here: the closing hint only points to the `uninstall`
 * command.
 */
#include "cli/UnusedCommand.hpp"

#include <algorithm>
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
#include "core/output/RelativeTime.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/services/ServicesInUse.hpp"
#include "core/usage/ShellHistory.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/UsageEntry.hpp"

namespace brindlewick {

namespace {

struct UnusedOptions {
    // The same default stands in the --days help text and its default_str() below; the three must
    // change together.
    int days = 90;
    std::vector<ManagerKind> managers;
    bool all = false;
    OutputOptions output;
};

void runUnused(Context& context, const UnusedOptions& options) {
    std::optional<std::set<ManagerKind>> managers = managerSelection(options.managers);
    ScanReport scan = scanForAction(context, managers, false, !options.output.json);
    ScanFailures::nameMissing(context, scan.managers, managers);

    Terminal terminal(context);
    Spinner spinner(context);
    bool progress = !options.output.json && terminal.stderrIsTTY();
    // Should the analysis throw, the spinner's destructor stops the thread and clears the line.
    if (progress) spinner.show(tr("Analysing usage…", "Analysiere Nutzung…"));
    UsageAnalyzer analyzer(
        ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context)), context);
    ShellHistory history = ShellHistory::load(context.homeDirectory);
    UsageReport report = analyzer.analyze(scan, options.days, history, context.now());
    // A package whose service runs, or whose launch item is loaded, is in use whatever its dates say.
    std::set<std::string> candidateIds;
    for (const auto& entry : report.entries)
        if (entry.isCandidate) candidateIds.insert(entry.packageId);
    // The service search covers candidates alone and is skipped when there are none, since a
    // running service could not change the mark of another package.
    if (!candidateIds.empty()) {
        auto running = ServicesInUse::find(context, candidateIds);
        for (auto& entry : report.entries) {
            auto found = running.find(entry.packageId);
            if (!entry.isCandidate || found == running.end()) continue;
            // Changes the entry inside the report, so the candidate list taken below, the table
            // and the JSON see the same verdict. The new reason replaces the analyser's.
            entry.isCandidate = false;
            entry.reason = tr("running: " + found->second, "läuft: " + found->second);
        }
    }
    if (progress) spinner.stop();

    std::vector<UsageEntry> candidates = report.candidates();
    if (options.output.json) {
        // Without --all the document holds the candidates alone. The sort by size further down is
        // not applied to JSON output.
        if (!options.all) report.entries = candidates;
        options.output.printJSON(context, report);
        return;
    }

    std::vector<UsageEntry> shown = options.all ? report.entries : candidates;
    // Largest first; an unknown size counts as 0, so sizes of 5 MB, unknown and 20 MB come out as
    // 20 MB, 5 MB, unknown. The sort is stable, so equal sizes keep the order they had.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.sizeBytes.value_or(0) > b.sizeBytes.value_or(0); });
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    std::string days = std::to_string(options.days);
    std::string out;
    // The count, the threshold and the hints below follow this sentence too, not only the table.
    if (shown.empty()) {
        out += tr("No package has been unused for more than " + days + " days.",
                  "Kein Paket ist seit über " + days + " Tagen unbenutzt.") +
               "\n";
    } else {
        // The ID `uninstall` takes (an app's ID is its path), whole and as a shell reads it, so that it can be
        // copied into the command of the hint below.
        TextTable table({{"ID", false, false, 4},
                         {tr("Last used", "Zuletzt benutzt"), false, false, 4},
                         {tr("Size", "Größe"), true, false, 4},
                         {tr("Note", "Hinweis"), false, true, 12}});
        for (const auto& entry : shown) {
            Date now = context.now();
            // Non-candidates appear only with --all and are dimmed, which sets them apart from the
            // suggested packages.
            table.addRow({{shellQuoteIfNeeded(entry.packageId), entry.isCandidate ? TextStyle::plain : TextStyle::dim},
                          {UnusedText::lastUsed(entry, now), entry.isCandidate ? TextStyle::yellow : TextStyle::dim},
                          {entry.sizeBytes ? formattedBytes(*entry.sizeBytes, !entry.error) : "–",
                           entry.error ? TextStyle::yellow : TextStyle::dim},
                          {entry.reason, TextStyle::dim}});
        }
        out += table.render(terminal.width(), colors, depth) + "\n";
    }
    // A package whose folders could not be read whole is named; its size and a sum with it are the least.
    for (const auto& entry : shown)
        if (entry.error)
            out += TextStyles::apply(TextStyle::yellow, entry.packageId + ": " + *entry.error, colors, depth) + "\n";
    out += "\n";
    std::string count = std::to_string(candidates.size());
    // Judged over the candidates, not over the shown rows: with --all, an unreadable package that
    // is no candidate gets its own warning line but does not mark the sum as incomplete.
    bool complete = std::none_of(candidates.begin(), candidates.end(), [](const auto& entry) { return entry.error; });
    std::string size = formattedBytes(report.reclaimableBytes(), complete);
    out += TextStyles::apply(TextStyle::dim,
                             tr(count + " candidates · " + size + " · threshold " + days + " days",
                                count + " Kandidaten · " + size + " · Schwelle " + days + " Tage"),
                             colors, depth) +
           "\n";
    if (!report.historyHasTimestamps)
        out += TextStyles::apply(TextStyle::dim,
                                 tr("Tip: add `setopt EXTENDED_HISTORY` to ~/.zshrc so your shell history records "
                                    "when commands ran.",
                                    "Tipp: `setopt EXTENDED_HISTORY` in ~/.zshrc eintragen, damit der Shell-Verlauf "
                                    "festhält, wann Befehle liefen."),
                                 colors, depth) +
               "\n";
    out += TextStyles::apply(TextStyle::dim,
                             tr("Remove with: brindlewick uninstall <id>", "Entfernen mit: brindlewick uninstall <id>"),
                             colors, depth) +
           "\n";
    // Written in one go at the end, so an exception while the text is being built leaves no
    // half-printed table.
    context.output() << out << std::flush;
}

} // namespace

// A date wins over the source. An entry from the shell history without a date gives "in history",
// and a source of never gives "never"; whatever else lacks a date becomes a dash.
std::string UnusedText::lastUsed(const UsageEntry& entry, Date now) {
    if (entry.lastUsed) return RelativeTime::describe(*entry.lastUsed, now, L10n::language() == AppLanguage::de);
    if (entry.source == UsageEntry::Source::shellHistory) return tr("in history", "im Verlauf");
    if (entry.source == UsageEntry::Source::never) return tr("never", "nie");
    return "–";
}

void registerUnusedCommand(CommandLine& commandLine, cli::App& root) {
    // Kept alive by the two callbacks that capture it; the parser writes the options into it by
    // reference.
    auto options = std::make_shared<UnusedOptions>();
    cli::App* command = commandLine.addCommand(root, "unused",
                                               tr("Find software that has probably not been used for a long time.",
                                                  "Software finden, die vermutlich lange nicht benutzt wurde."),
                                               [&commandLine, options] { runUnused(commandLine.context(), *options); });
    command->footer(
        tr("Combines Spotlight's “last used” date of apps, the last access time of commands and your shell "
           "history. Only packages nothing else depends on are suggested. The result is an estimate – check "
           "before "
           "you uninstall.\n\nExamples:\n",
           "Kombiniert Spotlights „zuletzt verwendet“ von Apps, die letzte Zugriffszeit von Befehlen und "
           "deinen "
           "Shell-Verlauf. Vorgeschlagen werden nur Pakete, von denen nichts anderes abhängt. Das Ergebnis "
           "ist eine "
           "Schätzung – vor dem Deinstallieren prüfen.\n\nBeispiele:\n") +
        "  brindlewick unused\n"
        "  brindlewick unused --days 180 -m brew -m cask -m app\n"
        "  brindlewick unused --all --json");
    command
        ->add_option(
            "--days", options->days,
            tr("Unused for at least this many days (default 90).", "Mindestens so viele Tage unbenutzt (Standard 90)."))
        ->default_str("90");
    addManagerOption(*command, options->managers);
    command->add_flag("--all", options->all,
                      tr("List every analysed package, not only candidates.",
                         "Alle analysierten Pakete auflisten, nicht nur Kandidaten."));
    options->output.declare(*command);
    commandLine.addCheck(*command, [options] {
        // 0 and negative numbers are refused; 1 is the smallest threshold.
        if (options->days < 1) throw ValidationError("--days must be at least 1.", "--days muss mindestens 1 sein.");
    });
}

} // namespace brindlewick
