#pragma once
// `import [<file>]`: installs what a packfile or a Brewfile lists and this Mac lacks, manager by manager, then
// re-applies the packfile's pins and merges its notes and profiles into the library. --dry-run shows the plan
// (with --json one ImportPlan line); otherwise the plan is confirmed unless --yes.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerImportCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
