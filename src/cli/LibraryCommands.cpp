/*
 * Reads and edits the user's notes on packages and the named package groups called profiles, both
 * kept in one library file. Commands that show something load it through loadedLibrary, which
 * turns an unreadable file into an error, while edits go straight to a LibraryStore. IDs that will
 * be stored pass a stricter check than IDs that are only looked up or removed. Showing a profile
 * compares its IDs with a scan of the managers they name; installing one builds an argument list
 * and runs the `install` command inside the same process. The register functions bind parser
 * options to shared structs, which the callbacks read once parsing is done.
 */
#include "cli/LibraryCommands.hpp"

#include <map>
#include <memory>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/InstallCommand.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/config/LibraryStore.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKinds.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Makes a new store on each call, with the file location taken from the context and the context's
// clock for the times it needs. A command that writes and then reads back, as runNote does, keeps
// one store for both.
LibraryStore libraryStore(const Context& context) {
    return LibraryStore(LibraryStore::defaultURL(context), context.now);
}

// The stored library for a command that shows it. A library.json that is there but cannot be read is named
// and ends the command with exit code 1: it never reads as "no notes".
LibraryData loadedLibrary(const LibraryStore& store) {
    // The store is asked for an error before it loads, so callers get either a library or an
    // exception and need no check of their own.
    if (auto error = store.readError()) throw CLIError(StateFile::library().unreadable(store.fileURL(), *error));
    return store.load();
}

// Notes and profile names may have come from a packfile: each line as text::forTerminal shows it, the lines
// joined by line feeds again (every Unicode line break becomes one).
std::string linesForTerminal(std::string_view text) {
    // Splits first and escapes second, so that line breaks survive as structure while anything
    // else in a line is made visible: "a\nb" is handled as "a" and "b" and comes out as two lines
    // again.
    std::vector<std::string> lines;
    for (const auto& line : text::splitLines(text)) lines.push_back(text::forTerminal(line));
    return text::join(lines, "\n");
}

// A profile name in a line of its own: on that one line whatever it holds, its control characters and
// invisible marks escaped (a name stored before the rule may hold a line break or U+2028), emoji and joined
// words as they are.
std::string shownName(std::string_view name) { return text::withInvisiblesEscaped(name); }

// Adds the line feed itself, so callers pass text without one at the end. Tables are printed
// through it too.
void printLine(const Context& context, const std::string& line) { context.output() << line << "\n" << std::flush; }

// Width and colours are asked for at the moment of printing, so the table fits the terminal as it
// is then.
void printTable(const Context& context, const TextTable& table) {
    Terminal terminal(context);
    printLine(context, table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()));
}

// ---- note, notes, library ----

struct NoteOptions {
    std::string package;
    // The note as separate words, as the shell split them. No words and no --clear means the note
    // is to be shown.
    std::vector<std::string> text;
    bool clear = false;
    OutputOptions output;
};

// One command with three modes: --clear removes, words save, neither shows. All three go on to
// load the library and find the note, so --json answers in the same form whichever mode ran.
void runNote(const Context& context, const NoteOptions& options) {
    bool writes = options.clear || !options.text.empty();
    // Words are joined by blanks, so `note brew:php for work` saves "for work" without quotes.
    // With --clear the text stays empty even when words were given, so clearing wins.
    std::string text = options.clear ? std::string() : text::join(options.text, " ");
    // Checked like every ID that is stored to name a package later; a note is read or cleared under any ID,
    // so one stored before that rule can still be removed.
    bool stores = writes && !text::trimmed(text).empty();
    // One ID goes in and one is expected back; front() relies on that. The choice depends on
    // whether text will really be stored: words that are all blank only clear a note and so take
    // the looser check.
    std::string id = stores ? PackageIDs::normalizeForManager({options.package}).front()
                            : PackageIDs::normalize({options.package}).front();
    std::string shownID = linesForTerminal(id);
    LibraryStore store = libraryStore(context);
    // Removing has no call of its own: an empty text handed to setNote is what clears the note, so
    // --clear and blank words take the same path as saving.
    if (writes) store.setNote(text, id);
    // Loaded after the write, so what follows shows what the store holds now and not what was
    // typed.
    LibraryData library = loadedLibrary(store);
    // Compared through sameID, the library's own rule for equal IDs, and not as plain strings. The
    // first match is taken.
    std::optional<LibraryData::Note> note;
    for (const auto& stored : library.notes)
        if (LibraryData::sameID(stored.packageId, id)) {
            note = stored;
            break;
        }
    // The answer is a list with one note or none, so a package without a note gives an empty list
    // and not an error. It is a list in `notes --json` as well, and a reader can treat both alike.
    if (options.output.json) {
        std::vector<LibraryData::Note> notes;
        if (note) notes.push_back(*note);
        options.output.printJSON(context, notes);
        return;
    }
    // Words that are all blank clear the note, and are reported as what happened.
    if (options.clear || (writes && text::trimmed(text).empty()))
        printLine(context, tr("✓ Note of " + shownID + " removed.", "✓ Notiz von " + shownID + " entfernt."));
    else if (writes)
        printLine(context, tr("✓ Note saved for " + shownID + ".", "✓ Notiz für " + shownID + " gespeichert."));
    else if (note)
        printLine(context, linesForTerminal(note->text));
    else
        printLine(context, tr(shownID + " has no note.", shownID + " hat keine Notiz."));
}

// JSON is handled before the empty case, so a script gets an empty list where a person gets a hint
// on how to add the first note.
void runNotes(const Context& context, const OutputOptions& output) {
    LibraryData library = loadedLibrary(libraryStore(context));
    if (output.json) {
        output.printJSON(context, library.notes);
        return;
    }
    if (library.notes.empty()) {
        printLine(context, tr("No notes yet – add one with: brindlewick note <id> \"…\"",
                              "Noch keine Notizen – eine anlegen mit: brindlewick note <id> \"…\""));
        return;
    }
    // Line breaks inside a note would tear its row apart, so the full layout of a longer note is
    // seen only with `note <id>`.
    TextTable table({{"ID", false, false, 4}, {tr("Note", "Notiz"), false, true, 4}});
    for (const auto& note : library.notes)
        // One row per note: the lines of a note are joined by blanks.
        table.addRow(
            {{note.packageId, TextStyle::bold}, {text::join(text::splitLines(note.text), " "), TextStyle::plain}});
    printTable(context, table);
}

// ---- profile ----

// The first piece of a stored ID (split at colons, empty pieces dropped) as a manager, when it names one.
std::optional<ManagerKind> managerOf(const std::string& id) {
    // "brew:node" gives the pieces "brew" and "node", and "brew" is looked up as a manager.
    // Dropping empty pieces means that a leading colon does not hide the manager.
    auto pieces = text::split(id, ":", true);
    // An empty ID, or one made of colons only, leaves no pieces, and front() on an empty vector is
    // undefined behaviour.
    if (pieces.empty()) return std::nullopt;
    return ManagerKinds::fromRawValue(pieces.front());
}

// The first step of both showing and installing a profile, so an unknown name ends either command
// before a scan or an install begins. Callers go on with the name in the returned profile, not
// with the typed one.
LibraryData::Profile lookUp(const Context& context, const std::string& name) {
    if (auto profile = loadedLibrary(libraryStore(context)).profile(name)) return *profile;
    throw CLIError(LibraryError::noSuchProfile(name).message());
}

// Needs no scan: the number of packages is the number of IDs stored in the profile, whether
// installed or not.
void runProfileList(const Context& context, const OutputOptions& output) {
    LibraryData library = loadedLibrary(libraryStore(context));
    if (output.json) {
        output.printJSON(context, library.profiles);
        return;
    }
    if (library.profiles.empty()) {
        printLine(context, tr("No profiles yet – create one with: brindlewick profile create <name>",
                              "Noch keine Profile – eines anlegen mit: brindlewick profile create <name>"));
        return;
    }
    TextTable table({{tr("Profile", "Profil"), false, false, 4},
                     {tr("Packages", "Pakete"), true, false, 4},
                     {tr("Description", "Beschreibung"), false, true, 4, TextTable::Content::description}});
    for (const auto& profile : library.profiles)
        table.addRow({{profile.name, TextStyle::bold},
                      {std::to_string(profile.packages.size()), TextStyle::plain},
                      {profile.description.value_or(""), TextStyle::dim}});
    printTable(context, table);
}

struct ProfileShowOptions {
    std::string name;
    OutputOptions output;
};

// Compares the stored IDs with what is installed now. The managers are gathered from the IDs,
// scanned, and the result is turned into a map from ID to version, in which each package of the
// profile is then looked up in its stored order.
void runProfileShow(const Context& context, const ProfileShowOptions& options) {
    LibraryData::Profile profile = lookUp(context, options.name);
    // Answers with the profile as stored. The scan comes later, so the JSON form is quick but says
    // nothing about what is installed.
    if (options.output.json) {
        options.output.printJSON(context, profile);
        return;
    }
    // A set, so that each manager is named once: brew:node, brew:php and npm:typescript give two
    // entries. An ID that names no known manager adds none, but still gets its row in the table.
    std::set<ManagerKind> managers;
    for (const auto& id : profile.packages)
        if (auto manager = managerOf(id)) managers.insert(*manager);
    ScanReport report = scanForAction(context, managers, false, true);
    std::map<std::string, std::string> versions;
    // emplace keeps the first entry, so if two packages in the report share an ID, the version of
    // the earlier one is shown.
    for (const auto& package : report.packages) versions.emplace(package.id(), package.installedVersion);

    Terminal terminal(context);
    std::string heading =
        TextStyles::apply(TextStyle::bold, shownName(profile.name), terminal.colorsEnabled(), terminal.colorDepth());
    // The name is held to one line, but the description may run over several, since its line
    // breaks are kept.
    if (profile.description) heading += " – " + linesForTerminal(*profile.description);
    printLine(context, heading);
    TextTable table({{"ID", false, false, 4}, {"Status", false, false, 4}});
    // Set by the first package that is not found, and used after the table to decide whether the
    // install hint makes sense.
    bool missing = false;
    for (const auto& id : profile.packages) {
        // Finds a package only when the stored ID equals the scanned one character for character;
        // any difference shows it as missing.
        auto found = versions.find(id);
        if (found != versions.end()) {
            table.addRow({{id, TextStyle::plain},
                          {tr("installed " + found->second, "installiert " + found->second), TextStyle::green}});
        } else {
            missing = true;
            table.addRow({{id, TextStyle::plain}, {tr("missing", "fehlt"), TextStyle::yellow}});
        }
    }
    printTable(context, table);
    // The hint names the profile as it is stored, which only a plain name can be typed as (one stored before
    // the rule may hold a line break or a mark the terminal would not show).
    if (missing && text::isPlainText(profile.name)) {
        // Quoted only where the shell needs it: Web stays bare, while a name with a blank is
        // quoted so that the printed command can be pasted.
        std::string name = shellQuoteIfNeeded(profile.name);
        printLine(context, TextStyles::apply(TextStyle::dim,
                                             tr("Install the missing ones: brindlewick profile install " + name,
                                                "Fehlende installieren: brindlewick profile install " + name),
                                             terminal.colorsEnabled(), terminal.colorDepth()));
    }
}

struct ProfileCreateOptions {
    std::string name;
    // Stays without a value when --description is left out, which lets the store tell "no
    // description" from an empty one.
    std::optional<std::string> description;
};

struct ProfileRenameOptions {
    std::string name;
    std::string newName;
};

// Shared in form by `profile add` and `profile remove`; each command makes its own instance, so
// the two never see each other's values.
struct ProfilePackagesOptions {
    std::string name;
    std::vector<std::string> packages;
};

// The dry run sits beside the action options because those are declared by their own shared
// method; both are passed on as words to the inner command.
struct ProfileInstallOptions {
    std::string name;
    bool dryRun = false;
    ActionOptions action;
};

// Hands the profile's packages to the `install` command, parsed and checked as if typed, and ends as it
// ends.
void runProfileInstall(Context& context, const ProfileInstallOptions& options) {
    // The name is resolved before the lock is taken, so a mistyped profile fails without holding
    // up another action.
    LibraryData::Profile profile = lookUp(context, options.name);
    // The command name comes first, so a list of size one means that no package was added. IDs
    // whose first piece names no manager, or a manager that is not a package manager, are left out
    // without a message; installed packages are not filtered here.
    std::vector<std::string> arguments{"install"};
    for (const auto& id : profile.packages)
        if (auto manager = managerOf(id); manager && ManagerKinds::isPackageManager(*manager)) arguments.push_back(id);
    // Stops here instead of calling `install` with no packages, and ends as a success, since there
    // was nothing to do.
    if (arguments.size() == 1) {
        printLine(context,
                  tr("The profile has no installable packages.", "Das Profil hat keine installierbaren Pakete."));
        return;
    }
    // A real run takes the action lock before the inner command starts; a dry run goes without it.
    // The JSON flag and the kind of action are passed along with the lock request.
    if (options.dryRun)
        arguments.push_back("--dry-run");
    else
        holdActionLock(context, options.action.json, ActionSummary::Action::install);
    // The inner command parses its own options and sees nothing of this struct. An option that is
    // not turned into a word here has no effect on the install.
    if (options.action.yes) arguments.push_back("--yes");
    if (options.action.json) arguments.push_back("--json");
    // A second command line on the same context, with nothing but `install` registered on it. It
    // is local, which is enough because execute() runs to its end before this function returns.
    CommandLine install(context, Brindlewick::commandName, Brindlewick::abstract());
    registerInstallCommand(install, install.root());
    // The inner run reports through its return value, so a code other than zero is thrown on;
    // otherwise the outer command would end as a success after a failed install.
    if (int code = install.execute(arguments); code != 0) throw ExitCodeError(code);
}

} // namespace

void registerNoteCommand(CommandLine& commandLine, cli::App& root) {
    // Parser and callback both use these options after this function has returned, hence the
    // shared pointer, captured by value. The other register functions follow the same pattern, and
    // the command line they capture by reference has to outlive the callbacks.
    auto options = std::make_shared<NoteOptions>();
    cli::App* command = commandLine.addCommand(
        root, "note",
        tr("Write, show or remove the note of a package (\"why is this installed?\").",
           "Die Notiz eines Pakets schreiben, zeigen oder entfernen („Warum ist das installiert?“)."),
        [&commandLine, options] { runNote(commandLine.context(), *options); });
    command->footer(tr("Examples:\n  brindlewick note brew:imagemagick \"needed for the photo export script\"\n",
                       "Beispiele:\n  brindlewick note brew:imagemagick \"für das Foto-Export-Skript\"\n") +
                    "  brindlewick note brew:imagemagick\n  brindlewick note brew:imagemagick --clear");
    command->add_option("package", options->package, texts::packageID())->required();
    // Not required, and bound to a list: it takes the words after the package ID, and leaving it
    // out is what selects showing the note.
    command->add_option("text", options->text,
                        tr("The note; leave out to show it.", "Die Notiz; weglassen zum Anzeigen."));
    command->add_flag("--clear", options->clear, tr("Remove the note.", "Die Notiz entfernen."));
    options->output.declare(*command);
}

void registerNotesCommand(CommandLine& commandLine, cli::App& root) {
    auto output = std::make_shared<OutputOptions>();
    cli::App* command = commandLine.addCommand(root, "notes", tr("List all notes.", "Alle Notizen auflisten."),
                                               [&commandLine, output] { runNotes(commandLine.context(), *output); });
    output->declare(*command);
}

// Unlike the other commands that show the library, this one has no text form and does not look at
// the JSON flag: it prints JSON in either case. An unreadable file still ends it with an error.
void registerLibraryCommand(CommandLine& commandLine, cli::App& root) {
    auto output = std::make_shared<OutputOptions>();
    cli::App* command = commandLine.addCommand(
        root, "library",
        tr("Notes and profiles as JSON (used by the app).", "Notizen und Profile als JSON (nutzt die App)."),
        [&commandLine, output] {
            const Context& context = commandLine.context();
            output->printJSON(context, loadedLibrary(libraryStore(context)));
        });
    output->declare(*command);
}

// Registers the group and then its subcommands, each with an options object of its own. Listing,
// showing and installing have functions above; the short edits are written out as callbacks here,
// each making one call to the store and printing one line.
void registerProfileCommand(CommandLine& commandLine, cli::App& root) {
    // The last argument, "list", names the subcommand registered first below, so the two have to
    // be renamed together.
    cli::App* group =
        commandLine.addGroup(root, "profile",
                             tr("Profiles: groups of packages like \"Web development\" or \"Photography\".",
                                "Profile: Gruppen von Paketen wie „Webentwicklung“ oder „Fotografie“."),
                             "list");
    group->footer(tr("A profile can also hold packages that are not installed – `profile install` installs what is "
                     "missing, "
                     "`export --profile` writes a packfile for a new Mac with just that profile.\n\nExamples:\n"
                     "  brindlewick profile create Web --description \"Node, PHP, databases\"\n",
                     "Ein Profil kann auch Pakete enthalten, die nicht installiert sind – `profile install` "
                     "installiert, was "
                     "fehlt, `export --profile` schreibt eine Packdatei für einen neuen Mac mit nur diesem Profil.\n\n"
                     "Beispiele:\n  brindlewick profile create Web --description \"Node, PHP, Datenbanken\"\n") +
                  "  brindlewick profile add Web brew:node brew:php npm:typescript\n"
                  "  brindlewick profile show Web\n"
                  "  brindlewick profile install Web --yes\n"
                  "  brindlewick export --profile Web -o Web.json");

    auto list = std::make_shared<OutputOptions>();
    cli::App* listCommand =
        commandLine.addCommand(*group, "list", tr("List profiles.", "Profile auflisten."),
                               [&commandLine, list] { runProfileList(commandLine.context(), *list); });
    list->declare(*listCommand);

    auto show = std::make_shared<ProfileShowOptions>();
    cli::App* showCommand =
        commandLine.addCommand(*group, "show",
                               tr("Show the packages of a profile and whether they are installed.",
                                  "Die Pakete eines Profils zeigen und ob sie installiert sind."),
                               [&commandLine, show] { runProfileShow(commandLine.context(), *show); });
    showCommand->add_option("name", show->name)->required();
    show->output.declare(*showCommand);

    auto create = std::make_shared<ProfileCreateOptions>();
    cli::App* createCommand = commandLine.addCommand(
        *group, "create", tr("Create a profile.", "Ein Profil anlegen."), [&commandLine, create] {
            const Context& context = commandLine.context();
            // The success line comes after the store call, so an exception from the store leaves
            // the callback before anything is reported as done. The other edits below keep the
            // same order.
            libraryStore(context).createProfile(create->name, create->description);
            // The name goes to the store as typed and is escaped only for the message, so the
            // escaping never ends up in the file.
            std::string name = shownName(create->name);
            printLine(context, tr("✓ Profile “" + name + "” created.", "✓ Profil „" + name + "“ angelegt."));
        });
    createCommand->add_option("name", create->name)->required();
    createCommand->add_option("--description", create->description, tr("Short description.", "Kurze Beschreibung."));

    auto rename = std::make_shared<ProfileRenameOptions>();
    cli::App* renameCommand = commandLine.addCommand(
        *group, "rename", tr("Rename a profile.", "Ein Profil umbenennen."), [&commandLine, rename] {
            const Context& context = commandLine.context();
            // Takes the old name first and the new one second. Both are plain strings, so swapping
            // them would compile without a warning.
            libraryStore(context).renameProfile(rename->name, rename->newName);
            std::string name = shownName(rename->newName);
            printLine(context, tr("✓ Renamed to “" + name + "”.", "✓ Umbenannt in „" + name + "“."));
        });
    renameCommand->add_option("name", rename->name)->required();
    renameCommand->add_option("new-name", rename->newName)->required();

    // One string is all this command needs, so it is shared directly instead of in a struct.
    auto remove = std::make_shared<std::string>();
    cli::App* deleteCommand = commandLine.addCommand(
        *group, "delete",
        tr("Delete a profile (the packages stay installed).", "Ein Profil löschen (die Pakete bleiben installiert)."),
        [&commandLine, remove] {
            const Context& context = commandLine.context();
            // Touches the library only: no manager is called, which is why the message can say
            // that the packages stay installed.
            libraryStore(context).deleteProfile(*remove);
            std::string name = shownName(*remove);
            printLine(context, tr("✓ Profile “" + name + "” deleted – its packages stay installed.",
                                  "✓ Profil „" + name + "“ gelöscht – seine Pakete bleiben installiert."));
        });
    deleteCommand->add_option("name", *remove)->required();

    auto add = std::make_shared<ProfilePackagesOptions>();
    cli::App* addCommand =
        commandLine.addCommand(*group, "add",
                               tr("Add packages to a profile (created if needed).",
                                  "Pakete zu einem Profil hinzufügen (wird bei Bedarf angelegt)."),
                               [&commandLine, add] {
                                   const Context& context = commandLine.context();
                                   // Checked like every ID that is stored to name a package later.
                                   std::vector<std::string> ids = PackageIDs::normalizeForManager(add->packages);
                                   // The number comes from the store and not from the list of IDs,
                                   // so it can differ from how many were typed. The last argument
                                   // allows the store to create the profile when it does not exist
                                   // yet.
                                   std::string count = std::to_string(libraryStore(context).add(ids, add->name, true));
                                   std::string name = shownName(add->name);
                                   printLine(context, tr("✓ " + count + " added to “" + name + "”.",
                                                         "✓ " + count + " zu „" + name + "“ hinzugefügt."));
                               });
    addCommand->add_option("name", add->name)->required();
    addCommand->add_option("packages", add->packages, texts::packageIDs())->required();

    auto take = std::make_shared<ProfilePackagesOptions>();
    cli::App* removeCommand =
        commandLine.addCommand(*group, "remove",
                               tr("Remove packages from a profile (they stay installed).",
                                  "Pakete aus einem Profil nehmen (sie bleiben installiert)."),
                               [&commandLine, take] {
                                   const Context& context = commandLine.context();
                                   // Uses the looser check, as clearing a note does: an ID that
                                   // would no longer be accepted for storing can still be taken
                                   // out of a profile.
                                   std::vector<std::string> ids = PackageIDs::normalize(take->packages);
                                   // Again the store's own count, so the message tells how many
                                   // entries were really removed and not how many were asked for.
                                   std::string count = std::to_string(libraryStore(context).remove(ids, take->name));
                                   std::string name = shownName(take->name);
                                   printLine(context, tr("✓ " + count + " removed from “" + name + "”.",
                                                         "✓ " + count + " aus „" + name + "“ entfernt."));
                               });
    removeCommand->add_option("name", take->name)->required();
    removeCommand->add_option("packages", take->packages, texts::packageIDs())->required();

    auto install = std::make_shared<ProfileInstallOptions>();
    cli::App* installCommand = commandLine.addCommand(
        *group, "install",
        tr("Install the packages of a profile that are missing.", "Die fehlenden Pakete eines Profils installieren."),
        [&commandLine, install] { runProfileInstall(commandLine.context(), *install); });
    installCommand->add_option("name", install->name)->required();
    // Adds the flag beside the shared action options declared next; runProfileInstall reads it to
    // choose between passing on --dry-run and taking the lock.
    installCommand->add_flag("--dry-run", install->dryRun,
                             tr("Only show what would be installed.", "Nur zeigen, was installiert würde."));
    install->action.declare(*installCommand);
}

} // namespace brindlewick
