/*
 * Builds the root command: its help texts, its version, its subcommands and the one that runs by
 * default. The overload that takes the arguments first narrows, through registerFor, what will be
 * registered and then calls the plain overload, which walks the registration table and asks
 * registers() about each name. The narrowing has to come before that walk, since a command is
 * registered or passed over during it.
 */
#include "cli/Brindlewick.hpp"

#include <algorithm>

#include "cli/CommandLine.hpp"
#include "cli/Commands.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

std::string Brindlewick::abstract() {
    return tr("One hub for Homebrew, Casks, npm, pip, pipx, RubyGems and the Mac App Store.",
              "Ein Hub für Homebrew, Casks, npm, pip, pipx, RubyGems und den Mac App Store.");
}

std::string Brindlewick::discussion() {
    return tr("Every command prints human-readable tables by default. Pass --json for machine-readable output "
              "(used by the Brindlewick app). Long-running commands stream NDJSON events in --json mode.\n"
              "\n"
              "Language: set BRINDLEWICK_LANG=en or BRINDLEWICK_LANG=de.\n"
              "Detailed help: brindlewick guide\n"
              "Use at your own risk – see: brindlewick guide disclaimer",
              "Alle Befehle geben standardmäßig lesbare Tabellen aus. Mit --json gibt es maschinenlesbare Ausgabe "
              "(die nutzt die Brindlewick-App). Lang laufende Befehle streamen im --json-Modus NDJSON-Events.\n"
              "\n"
              "Sprache: BRINDLEWICK_LANG=en oder BRINDLEWICK_LANG=de setzen.\n"
              "Ausführliche Hilfe: brindlewick guide\n"
              "Nutzung auf eigene Gefahr – siehe: brindlewick guide disclaimer");
}

void Brindlewick::configure(CommandLine& commandLine, const std::vector<std::string>& arguments) {
    // `resume` checks a stored command line against every command's options.
    if (std::find(arguments.begin(), arguments.end(), "resume") == arguments.end()) {
        std::vector<std::string> words = arguments;
        // The default runs unless the first word names a command.
        const auto& table = commandRegistrations();
        // An empty command line stops at the first test, before front() is touched, and so counts
        // as naming no command. The words `check --audit` stay as they are, while `--json` alone
        // becomes `--json scan`.
        bool namesCommand = !arguments.empty() && std::any_of(table.begin(), table.end(), [&](const auto& entry) {
            return arguments.front() == entry.name;
        });
        if (!namesCommand) words.push_back(defaultSubcommand);
        commandLine.registerFor(words);
    }
    configure(commandLine);
}

void Brindlewick::configure(CommandLine& commandLine) {
    cli::App& root = commandLine.root();
    root.footer(discussion());
    root.set_version_flag("--version", std::string(BrindlewickInfo::version));
    // A name that registers() refuses never has its registration function called, so none of its
    // options or texts are built.
    for (const auto& [name, registration] : commandRegistrations())
        if (commandLine.registers(name)) registration(commandLine, root);
    commandLine.setDefault(root, defaultSubcommand);
}

} // namespace brindlewick
