/*
 * Lists the folders of the npx cache or moves them to the Trash, leaving the work on the files to
 * CacheService. Registration binds command-line flags to shared option objects, and each callback
 * hands its object to runList or runClear when the command runs. Both end in an NpxCacheList,
 * printed either as one JSON document or as text with a count and a total. Clearing can succeed in
 * part, so what was moved goes to standard output first and the collected failures are thrown
 * afterwards.
 */
#include "cli/NpxCacheCommand.hpp"

#include <memory>
#include <string>
#include <vector>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/OutputOptions.hpp"
#include "core/Context.hpp"
#include "core/output/FixedWidth.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/usage/CacheService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/CacheSizes.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// The text is gathered in one string and written at once at the end; JSON leaves early, so an
// empty cache still gives a JSON document and not the sentence for people.
void runList(Context& context, const OutputOptions& output) {
    NpxCacheList list = CacheService(context.homeDirectory, context.now, context.stopToken()).npxEntries();
    // The stop check stands between the scan and the first output, because a scan given a stop
    // token may come back with an incomplete list.
    endIfStopped(context);
    if (output.json) {
        output.printJSON(context, list);
        return;
    }
    if (list.entries.empty()) {
        context.output() << tr("The npx cache is empty.", "Der npx-Cache ist leer.") << "\n" << std::flush;
        return;
    }
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    std::string out;
    for (const auto& entry : list.entries) {
        // An entry without known packages still gets a line, since its size counts and its hash
        // can be used to clear it.
        std::string packages =
            entry.packages.empty() ? tr("(unknown)", "(unbekannt)") : text::join(entry.packages, ", ");
        // Package names come from folders on disk, so they pass through forTerminal before they
        // are printed. The size is set to a width of 9 to keep the columns aligned, and the hash
        // is cut to its first 8 characters.
        out += fixedWidth(formattedBytes(entry.sizeBytes), 9) + "  " + text::forTerminal(packages) + "  " +
               TextStyles::apply(TextStyle::dim, text::forTerminal(firstCharacters(entry.hash, 8)), colors, depth) +
               "\n";
    }
    std::string count = std::to_string(list.entries.size());
    std::string total = formattedBytes(list.totalBytes);
    out += TextStyles::apply(TextStyle::dim,
                             tr(count + " entries, " + total + " – clear with: brindlewick npx-cache clear [name]",
                                count + " Einträge, " + total + " – leeren mit: brindlewick npx-cache clear [Name]"),
                             colors, depth) +
           "\n";
    context.output() << out << std::flush;
}

// Filled by the parser and read by runClear; an empty `entries` stands for the whole cache, as the
// help of the option says.
struct ClearOptions {
    std::vector<std::string> entries;
    bool dryRun = false;
    OutputOptions output;
};

// The result of clearNpx is reported in a fixed order: unmatched names, entries that had left the
// cache, moved entries, then failures. Keep the throws in that order, as each one ends the command
// and drops what follows it.
void runClear(Context& context, const ClearOptions& options) {
    CacheService::Cleared cleared =
        CacheService(context.homeDirectory, context.now).clearNpx(options.entries, options.dryRun);
    // Throws when at least one given name matched no entry, so the reporting below runs only if
    // every name was found.
    MissingTargets::require(cleared.unmatched, {"{} is not in the npx cache.", "{} ist nicht im npx-Cache.",
                                                "{} are not in the npx cache.", "{} sind nicht im npx-Cache."});
    // Only what went to the Trash is reported as moved; an entry that had left the cache is named on
    // standard error.
    for (const auto& entry : cleared.notMoved) {
        std::string path = text::forTerminal(entry.path);
        context.errors() << tr("Not moved: “" + path + "” no longer lies in the npx cache.",
                               "Nicht verschoben: „" + path + "“ liegt nicht mehr im npx-Cache.")
                         << "\n"
                         << std::flush;
    }
    // Built from the moved entries alone, so the lines, the count and the JSON leave out entries
    // that failed or were gone. In a dry run the same list holds what would be moved.
    NpxCacheList list(cleared.moved);
    // Every move that failed is named, one a line, in the run's error; what went to the Trash is still listed.
    std::optional<LocalizedError> failure;
    // The optional stays empty without failures, which lets the code below print first and throw
    // later.
    if (!cleared.failures.empty()) {
        std::string english, german;
        for (const auto& error : cleared.failures) {
            // The line break goes in front of every message but the first: two failures "a" and
            // "b" become "a", a line break and "b", with none at the end.
            english += (english.empty() ? "" : "\n") + error.english();
            german += (german.empty() ? "" : "\n") + error.german();
        }
        failure.emplace(english, german);
    }
    // With nothing moved the error is the whole answer; without this line the user would first
    // read "Nothing matched." or get an empty JSON list.
    if (failure && list.entries.empty()) throw *failure;
    if (options.output.json) {
        options.output.printJSON(context, list);
        // The document is already complete on standard output here, so a script can read what was
        // moved and still sees the command fail.
        if (failure) throw *failure;
        return;
    }
    // Reached only without failures: there was nothing to clear, or the chosen entries had already
    // left the cache and were named above.
    if (list.entries.empty()) {
        context.output() << tr("Nothing matched.", "Nichts gefunden.") << "\n" << std::flush;
        return;
    }
    std::string out;
    // Each line shows only the first package, or the hash when no package is known, while `list`
    // joins all package names. The dash marks a dry run, the check mark a real move.
    for (const auto& entry : list.entries)
        out += std::string(options.dryRun ? "– " : "✓ ") +
               text::forTerminal(entry.packages.empty() ? entry.hash : entry.packages.front()) + "  " +
               formattedBytes(entry.sizeBytes) + "\n";
    std::string count = std::to_string(list.entries.size());
    std::string total = formattedBytes(list.totalBytes);
    if (options.dryRun)
        out += tr("Would move " + count + " entries (" + total + ") to the Trash.",
                  "Würde " + count + " Einträge (" + total + ") in den Papierkorb legen.");
    else
        out += tr("Moved " + count + " entries (" + total + ") to the Trash.",
                  count + " Einträge (" + total + ") in den Papierkorb gelegt.");
    context.output() << out << "\n" << std::flush;
    // Thrown last, so the summary of the entries that did reach the Trash is not lost.
    if (failure) throw *failure;
}

} // namespace

// "list" is passed as the group's default, so `npx-cache` without a subcommand lists and never
// clears.
void registerNpxCacheCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(root, "npx-cache",
                                           tr("List or clear the npx cache (~/.npm/_npx) entry by entry.",
                                              "Den npx-Cache (~/.npm/_npx) Eintrag für Eintrag auflisten oder leeren."),
                                           "list");
    group->footer(tr("Every `npx <package>` leaves a folder with the package and its dependencies. They are "
                     "never cleaned up "
                     "by `npm cache verify`. `clear` moves folders to the Trash – all of them, or those "
                     "whose hash or package "
                     "name you give. npx downloads a package again the next time you use it.\n\nExamples:\n",
                     "Jedes `npx <Paket>` hinterlässt einen Ordner mit dem Paket und seinen Abhängigkeiten. "
                     "`npm cache verify` "
                     "räumt sie nie auf. `clear` legt Ordner in den Papierkorb – alle oder die, deren Hash "
                     "oder Paketnamen du "
                     "angibst. npx lädt ein Paket beim nächsten Aufruf einfach neu.\n\nBeispiele:\n") +
                  "  brindlewick npx-cache\n"
                  "  brindlewick npx-cache clear create-vite\n"
                  "  brindlewick npx-cache clear --dry-run");

    // Held by a shared pointer because the callback runs after this function has returned, and the
    // declared flags write into the same object. A local variable would be gone by then.
    auto list = std::make_shared<OutputOptions>();
    cli::App* listCommand =
        commandLine.addCommand(*group, "list", tr("List the entries with size.", "Die Einträge mit Größe auflisten."),
                               [&commandLine, list] { runList(commandLine.context(), *list); });
    list->declare(*listCommand);

    auto clear = std::make_shared<ClearOptions>();
    cli::App* clearCommand =
        commandLine.addCommand(*group, "clear", tr("Move entries to the Trash.", "Einträge in den Papierkorb legen."),
                               [&commandLine, clear] { runClear(commandLine.context(), *clear); });
    clearCommand->add_option("entries", clear->entries,
                             tr("Hashes or package names (default: all).", "Hashes oder Paketnamen (Standard: alle)."));
    clearCommand->add_flag("--dry-run", clear->dryRun,
                           tr("Only show what would be removed.", "Nur zeigen, was entfernt würde."));
    clear->output.declare(*clearCommand);
}

} // namespace brindlewick
