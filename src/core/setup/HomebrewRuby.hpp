#pragma once
// Homebrew's Ruby ahead of the Ruby that comes with macOS: after `install brew:ruby` a line in ~/.zprofile
// puts Homebrew's Ruby and the programs of its newest gems folder first on the PATH. The line goes through
// the shell-file editor, so `conflicts undo` takes it back. (The Ruby folders the executable locator
// searches are HomebrewRuby::binDirectories in the locator's header.)
#include <optional>
#include <string>

#include "core/conflicts/ShellFileEditor.hpp"

namespace brindlewick::HomebrewRuby {

// "brew:ruby".
inline constexpr const char* packageId = "brew:ruby";

// The zsh line "path=(<prefix>/opt/ruby/bin <prefix>/lib/ruby/gems/*/bin(N/n[-1]) $path)", or nothing when
// one of .zshenv, .zprofile, .zshrc, .zlogin, .bash_profile or .profile in the home folder already mentions
// "/opt/ruby/bin" (also in a comment). Unreadable files count as empty; never fails.
std::optional<std::string> shellSetupLine(const std::string& home, const std::string& prefix);

// Appends the line for Homebrew's prefix to ~/.zprofile (fix "homebrew-ruby") and returns the message to
// show; nothing when no line is needed. Throws the editor's errors unchanged.
std::optional<std::string> addToShell(const ShellFileEditor& editor, const std::string& home);

} // namespace brindlewick::HomebrewRuby
