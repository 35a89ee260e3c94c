#pragma once
// `update` (named packages, or with --all everything outdated and not pinned) and `update-managers` (the
// package managers' own self-updates). Both are thin drivers over the scan, the action planner and the
// executor; neither asks a question.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/actions/ActionPlanner.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;
class EventPrinter;
struct Context;

void registerUpdateCommand(CommandLine& commandLine, cli::App& root);
void registerUpdateManagersCommand(CommandLine& commandLine, cli::App& root);

namespace UpdateCommands {
// The command line `--plan` shows for a planned command: only a leading "sudo " is taken away, so a
// "sudo " inside the line (an argument, a path) stays as it is.
std::string planCommandText(const std::string& commandLine);
// The self-updates `update-managers` plans for the managers of the report (`scope` absent: every one), with or
// without --include-privileged: the one planning of that command, which whoever points to it asks too, so a
// hint never names update-managers for a manager it would pass over. Runs nothing.
ActionPlanner::Plan planManagerUpdates(const Context& context, const ScanReport& report,
                                       const std::optional<std::set<ManagerKind>>& scope, bool includePrivileged);
} // namespace UpdateCommands

} // namespace brindlewick
