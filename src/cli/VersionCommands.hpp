#pragma once
// The version commands: `versions` (what a manager offers for one package), `rollback` (back to the
// version before the last update or switch), `reinstall` (the installed version again), `link` and
// `unlink` (which Homebrew formula of a family owns the commands on PATH).
#include <optional>
#include <string>

#include "core/output/Terminal.hpp"
#include "models/VersionList.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

// The human text of a version list: header, note, the table (pre-releases and yanked versions hidden
// unless `prereleases`; the newest 25 plus installed ones unless `all`), alternatives and the hint lines.
// Dates are numeric in the current language, in the process's time zone. Ends with a blank line (the hints
// follow it when there are any); no trailing line feed. `rollbackRefusal` is why `rollback` cannot go back to
// the list's previous version, in the words `rollback` itself gives (the planner's reason); nothing when
// it can, and only then is the previous version marked and offered as a rollback.
std::string renderVersionList(const VersionList& list, bool all, bool prereleases, bool colors,
                              Terminal::ColorDepth depth, std::optional<int> width,
                              const std::optional<std::string>& rollbackRefusal = std::nullopt);

void registerVersionsCommand(CommandLine& commandLine, cli::App& root);
void registerReinstallCommand(CommandLine& commandLine, cli::App& root);
void registerRollbackCommand(CommandLine& commandLine, cli::App& root);
void registerLinkCommand(CommandLine& commandLine, cli::App& root);
void registerUnlinkCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
