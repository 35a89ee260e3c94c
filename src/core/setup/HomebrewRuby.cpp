/*
 * Builds the zsh line for Homebrew's Ruby and hands it to the shell-file editor as a fix.
 * `addToShell` asks `shellSetupLine` first and changes nothing when that finds the Ruby folder
 * mentioned already.
 */
#include "core/util/TextFiles.hpp"
#include "core/setup/HomebrewRuby.hpp"

#include <fstream>
#include <sstream>

#include "core/setup/ManagerSetup.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::optional<std::string> HomebrewRuby::shellSetupLine(const std::string& home, const std::string& prefix) {
    for (const char* name : {".zshenv", ".zprofile", ".zshrc", ".zlogin", ".bash_profile", ".profile"}) {
        auto content = TextFiles::readBytes(home + "/" + name, FileLimit::document);
        // The text is compared without the prefix, so a line written for another Homebrew prefix
        // also counts as present.
        if (content && text::contains(*content, "/opt/ruby/bin")) return std::nullopt;
    }
    // In the zsh glob, N makes a missing gems folder expand to nothing instead of an error, /
    // keeps folders only, and n with [-1] takes the numerically last, so 3.10.0 wins over 3.9.0.
    return "path=(" + prefix + "/opt/ruby/bin " + prefix + "/lib/ruby/gems/*/bin(N/n[-1]) $path)";
}

std::optional<std::string> HomebrewRuby::addToShell(const ShellFileEditor& editor, const std::string& home) {
    auto line = shellSetupLine(home, ManagerSetup::homebrewPrefix());
    if (!line) return std::nullopt;
    auto fix = ConflictReport::Fix::make("homebrew-ruby", ConflictReport::Fix::Kind::appendToShell,
                                         tr("Homebrew Ruby in PATH", "Homebrew-Ruby im PATH"), "", true, {},
                                         "~/.zprofile", std::nullopt, std::nullopt, *line, std::nullopt, {}, false);
    editor.apply(fix);
    return tr("Added Homebrew Ruby to ~/.zprofile – new Terminal windows use it (undo: brindlewick conflicts undo)",
              "Homebrew-Ruby in ~/.zprofile eingetragen – neue Terminalfenster verwenden es (rückgängig: "
              "brindlewick conflicts undo)");
}

} // namespace brindlewick
