/*
 * Registers the `autoupdate` group and carries out its subcommands. Adding, removing and listing
 * open an AutoUpdateStore on the default file and go through changeStore, which turns a store
 * failure into an error naming that file. Running does not touch the store here: it calls
 * AutoUpdater::run, optionally passes the outcome to a notification, and then derives the exit
 * code from it.
 */
#include "cli/AutoupdateCommands.hpp"

#include <memory>

#include "cli/AutoUpdater.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "core/Context.hpp"
#include "core/output/LocalDates.hpp"
#include "core/background/AutoUpdateStore.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// A store file that exists but cannot be read or decoded is never written over: the command ends with the
// file named, and the file stays as it was.
template <class Change> auto changeStore(const AutoUpdateStore& store, Change&& change) {
    // The return type follows the callback: a bool for adding and removing, the entries for
    // listing. Only LocalizedError is translated; other exceptions pass through unchanged.
    try {
        return change();
    } catch (const LocalizedError& error) {
        // The message gives both the path and the underlying reason, so the user can find and
        // repair the file by hand.
        std::string file = store.fileURL().string();
        throw CLIError(tr("The automatic-update list " + brindlewick::quoted(file) +
                              " could not be read or written; nothing was "
                              "changed (" +
                              error.message() + ")",
                          "Die Liste der automatischen Updates " + brindlewick::quoted(file) +
                              " konnte nicht gelesen oder "
                              "geschrieben werden; nichts wurde geändert (" +
                              error.message() + ")"));
    }
}

// Marking a package twice is harmless: `add` returns false, the text says it is already marked,
// and the command still succeeds. runRemove differs, as it fails when there is nothing to remove.
void runAdd(Context& context, const PackageReference& package) {
    PackageName name = package.resolve();
    // This form is for messages only. The store below gets the manager and identifier as resolved,
    // not the text prepared for the terminal.
    std::string id = text::forTerminal(ManagedPackage::makeID(name.manager, name.identifier));
    // The store is given the clock from the context here; runList opens it without one because it
    // only reads.
    AutoUpdateStore store(AutoUpdateStore::defaultURL(context), context.now);
    bool added = changeStore(store, [&] { return store.add(name.manager, name.identifier); });
    context.output() << (added ? tr("\xF0\x9F\x94\x84 " + id + " is now updated automatically",
                                    "\xF0\x9F\x94\x84 " + id + " wird jetzt automatisch aktualisiert")
                               : tr(id + " is already updated automatically",
                                    id + " wird bereits automatisch aktualisiert"))
                     << "\n"
                     << std::flush;
}

// Resolves the reference the same way as runAdd, so the pair of manager and identifier used for
// marking a package also finds it again.
void runRemove(Context& context, const PackageReference& package) {
    PackageName name = package.resolve();
    std::string id = text::forTerminal(ManagedPackage::makeID(name.manager, name.identifier));
    AutoUpdateStore store(AutoUpdateStore::defaultURL(context), context.now);
    bool removed = changeStore(store, [&] { return store.remove(name.manager, name.identifier); });
    // A package that was not marked ends with exit code 1, so a script can tell this from a real
    // removal. The text has to be written first, since ExitCodeError is given nothing but the
    // code.
    if (!removed) {
        context.errors() << tr(id + " is not updated automatically.", id + " wird nicht automatisch aktualisiert.")
                         << "\n"
                         << std::flush;
        throw ExitCodeError(1);
    }
    context.output() << tr(id + " is no longer updated automatically", id + " wird nicht mehr automatisch aktualisiert")
                     << "\n"
                     << std::flush;
}

// Reading goes through changeStore as well, so a damaged list is reported as an error and not
// mistaken for an empty one.
void runList(Context& context, const OutputOptions& output) {
    AutoUpdateStore store(AutoUpdateStore::defaultURL(context));
    auto entries = changeStore(store, [&] { return store.entries(); });
    // Placed before the empty check, so that JSON output stays a document even when no package is
    // marked.
    if (output.json) {
        output.printJSON(context, entries);
        return;
    }
    // Names the store path, so that a user who expected entries can see which file was looked at.
    if (entries.empty()) {
        std::string path = store.fileURL().string();
        context.output() << tr("No packages are updated automatically. Store: " + path,
                               "Keine automatisch aktualisierten Pakete. Speicherort: " + path)
                         << "\n"
                         << std::flush;
        return;
    }
    TextTable table({{tr("Manager", "Manager"), false, false, 4},
                     {tr("Package", "Paket"), false, true, 4},
                     {tr("Since", "Seit"), false, false, 4}});
    for (const auto& entry : entries)
        table.addRow({{ManagerKinds::rawValue(entry.manager), TextStyle::dim},
                      {entry.identifier, TextStyle::plain},
                      {LocalDates::moment(entry.addedAt, context.environment), TextStyle::dim}});
    Terminal terminal(context);
    std::string rendered = table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth());
    // Adds a line break only if the table does not already end with one; the empty test comes
    // first because back() must not be called on an empty string.
    if (rendered.empty() || rendered.back() != '\n') rendered += "\n";
    context.output() << rendered << std::flush;
}

// Exit code 1 covers any failure, even a partial one: three packages updated and one failed gives
// 1, while a run with nothing to do gives 0.
void runRun(Context& context, bool notify) {
    AutoUpdater::Outcome outcome = AutoUpdater::run(context, true);
    // Has to come before the throw below, or a failed run would end without its notification.
    if (notify) AutoUpdater::notify(context, outcome);
    // Both parts are needed: a run stopped by an unreadable store sets a flag in the outcome, and
    // its failure count may still be 0.
    if (outcome.failedCount > 0 || outcome.stopped()) throw ExitCodeError(1);
}

} // namespace

// Each handler holds its options through a shared pointer, because parsing fills them only after
// this function has returned. `commandLine` is captured by reference and so must outlive the
// registered commands.
void registerAutoupdateCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(root, "autoupdate",
                                           tr("Mark packages that the background check updates by itself.",
                                              "Pakete markieren, die die Hintergrundprüfung selbst aktualisiert."),
                                           "list");
    // The rules in this text (no administrator rights, pinned packages left out, history entry)
    // are kept by AutoUpdater, not here; update the text when they change there.
    group->footer(tr("Marked packages are updated by `brindlewick check --auto-update` (the daily background "
                     "check does this "
                     "once it is enabled with `brindlewick background enable`). Only packages that need no "
                     "administrator "
                     "rights are updated, pinned ones never. Every run is recorded in the history "
                     "(`brindlewick history`) "
                     "and a notification is shown.\n\nExamples:\n",
                     "Markierte Pakete aktualisiert `brindlewick check --auto-update` selbst (die tägliche "
                     "Hintergrundprüfung "
                     "tut das, sobald sie mit `brindlewick background enable` eingeschaltet ist). Es werden "
                     "nur Pakete ohne "
                     "Administratorrechte aktualisiert, gepinnte nie. Jeder Lauf steht im Verlauf "
                     "(`brindlewick history`) und "
                     "löst eine Mitteilung aus.\n\nBeispiele:\n") +
                  "  brindlewick autoupdate add brew:wget\n"
                  "  brindlewick autoupdate list\n"
                  "  brindlewick autoupdate run");

    auto add = std::make_shared<PackageReference>();
    cli::App* addCommand = commandLine.addCommand(
        *group, "add", tr("Update this package automatically.", "Dieses Paket automatisch aktualisieren."),
        [&commandLine, add] { runAdd(commandLine.context(), *add); });
    add->declare(commandLine, *addCommand);

    auto remove = std::make_shared<PackageReference>();
    // Set before `declare` and long before `resolve`, so both see that this reference names an
    // entry of the store.
    remove->removesStoredEntry = true;
    cli::App* removeCommand = commandLine.addCommand(
        *group, "remove",
        tr("Stop updating this package automatically.", "Dieses Paket nicht mehr automatisch aktualisieren."),
        [&commandLine, remove] { runRemove(commandLine.context(), *remove); });
    remove->declare(commandLine, *removeCommand);

    auto list = std::make_shared<OutputOptions>();
    cli::App* listCommand = commandLine.addCommand(
        *group, "list", tr("List the automatically updated packages.", "Automatisch aktualisierte Pakete auflisten."),
        [&commandLine, list] { runList(commandLine.context(), *list); });
    list->declare(*listCommand);

    // A shared bool rather than a local one: add_flag keeps a reference to it, and a local
    // variable would be gone when the arguments are parsed.
    auto notify = std::make_shared<bool>(false);
    cli::App* runCommand = commandLine.addCommand(
        *group, "run", tr("Update the marked packages now.", "Die markierten Pakete jetzt aktualisieren."),
        [&commandLine, notify] { runRun(commandLine.context(), *notify); });
    runCommand->add_flag("--notify", *notify,
                         tr("Show a notification when something was updated.",
                            "Eine Mitteilung zeigen, wenn etwas aktualisiert wurde."));
}

} // namespace brindlewick
