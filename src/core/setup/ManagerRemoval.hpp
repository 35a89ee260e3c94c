#pragma once
// Everything a complete removal of MacPorts, an Intel Homebrew (under /usr/local, beside the one under
// /opt/homebrew) or pipx deletes or changes, worked out without changing anything; and afterwards the
// commenting-out of the start-up lines that set the removed manager up.
//
// A system path reaches a plan only when it exists, was found by the plan's own search (fixed candidates
// and folder listings, never a name from elsewhere), begins with one of the allowed prefixes and lies under
// it for real: no symbolic link or ".." in the folders above it leads elsewhere. A home path likewise only
// below the home folder. The last component itself is never followed, so a link is deleted as a link. A
// path found behind a link on its way is not followed either, wherever the link leads (inside the home
// folder too): it is named in the plan as left, with the link.
//
// `root` is put in front of every path whenever the disk is consulted; the paths in the plan, its commands
// and its shell lines never carry it. The command passes an empty root.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/PlannedCommand.hpp"
#include "core/actions/RemovalCommand.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ExecutableLocator;
class ShellFileEditor;

namespace ManagerRemoval {

enum class Target { port, brewIntel, pipx };

// "port", "brew-intel", "pipx"; fromRawValue gives nothing for any other text.
std::string rawValue(Target target);
std::optional<Target> fromRawValue(std::string_view raw);
const std::vector<Target>& allCases();
// "MacPorts", "Homebrew for Intel (/usr/local)", "pipx" in the current language.
std::string title(Target target);
// The manager the removal's commands and events are filed under.
ManagerKind manager(Target target);

struct ShellLine {
    // "~/" and the file's name.
    std::string file;
    // Counted from 1.
    std::int64_t line = 0;
    // Exactly as read.
    std::string text;
    bool operator==(const ShellLine&) const = default;
};
struct ShellLineHash {
    std::size_t operator()(const ShellLine& line) const noexcept;
};

// A path of the manager that the plan found but does not delete, and why (a link on its way).
struct LeftPath {
    std::string path;
    // In the current language; names the path.
    std::string reason;
    bool operator==(const LeftPath&) const = default;
};

struct Plan {
    Target target = Target::port;
    // In run order: the manager's own uninstall commands, then `rm -rf` of the system paths (root, kept to the
    // file system of each path), then `rm -rf --` of the home paths.
    std::vector<PlannedCommand> commands;
    // Everything the rm commands delete: system paths first, then home paths, each in the order found.
    std::vector<std::string> paths;
    // In start-up-file order, then line order.
    std::vector<ShellLine> shellLines;
    // What the plan found of the manager and leaves where it is: a path whose folder is reached through a
    // link (a dotfiles set-up that makes ~/.local a link), since nothing is deleted behind a link. While such
    // a path is still there the manager is not removed, and the removal does not succeed.
    std::vector<LeftPath> left;

    bool notInstalled() const { return commands.empty() && shellLines.empty() && left.empty(); }
};

// The 19 prefixes under which a system path may be deleted (plain text prefixes).
const std::vector<std::string>& allowedPrefixes();

// Reads the disk only and never fails; `home` without a trailing slash. `locator` finds pipx and brew. The
// root removal is planned for `rm`'s way of staying on the file system of each operand (RemovalCommand).
Plan plan(Target target, const std::string& root, const std::string& home, const ExecutableLocator& locator,
          RemovalCommand::Flavour rm = RemovalCommand::ofThisSystem());

// The lines of .zprofile, .zshrc, .zshenv, .bash_profile, .bashrc and .profile in the home folder that use
// the manager: one of the patterns (case-sensitive) stands in the line's code, outside a trailing comment, as
// a whole name or path rather than part of a longer one. Such a line is not blank or a comment, and is a simple
// statement at the top level of their file (ShellStatements): only such a line can be commented out without changing
// how the rest of the file reads. Unreadable files are passed over.
std::vector<ShellLine> shellLines(const std::vector<std::string>& patterns, const std::string& root,
                                  const std::string& home);

// Whether a start-up file still parses; the error's text when it does not or cannot be checked.
using SyntaxCheck = std::function<std::optional<std::string>(const ShellLine& line, const std::filesystem::path& file)>;
// Parses the file with the shell it belongs to (`zsh -n` for the zsh files, `bash -n` for the others),
// found through the locator, within 20 seconds. A shell that cannot be found or run counts as a failed check.
SyntaxCheck shellSyntaxCheck(const ExecutableLocator& locator);

struct LineResult {
    ShellLine line;
    // Absent when the line was commented out.
    std::optional<std::string> error;
};
// Comments each line out through the editor (fix id "remove:<file>:<line>", `title` recorded), one result
// per line in order; a failure never stops the next line. A line that is no longer a simple statement of
// its file (the file changed since the plan) is left alone and fails. After each edit the file must still
// parse; when it does not, the edit is undone at once and the line fails.
std::vector<LineResult> commentOut(const std::vector<ShellLine>& lines, const std::string& title,
                                   const ShellFileEditor& editor, const SyntaxCheck& check);

} // namespace ManagerRemoval

} // namespace brindlewick
