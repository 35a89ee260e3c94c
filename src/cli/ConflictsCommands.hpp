#pragma once
// The `conflicts` group: `list` (the default) prints the conflict report — commands installed several
// times, PATH problems, software installed through several managers, numbered fixes and the last shell-file
// change — as text or as one JSON document; `fix <ids…>` applies fixes of a fresh report, named by ID or by
// their number in the list (shell-file edits through the shell-file editor, runnable manual steps through
// the action executor), and refuses the whole request when one of them is not there; `undo` reverts the
// newest recorded shell-file change, whichever command made it.
#include <string>

#include "core/output/Terminal.hpp"
#include "models/ConflictReport.hpp"

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

namespace ConflictsText {
// The text report, lines joined by a line feed, no trailing line feed. `all` shows the commands that only
// replace a macOS command one by one. Text from outside (paths, start-up file names, owners) is shown
// without control characters.
std::string render(const ConflictReport& report, bool all, bool colors, Terminal::ColorDepth depth);
// How a fix is carried out: the command that applies it (its operand shell-quoted when needed), or its steps.
std::string howTo(const ConflictReport::Fix& fix);
} // namespace ConflictsText

void registerConflictsCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
