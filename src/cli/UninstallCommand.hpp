#pragma once
// `uninstall` (after asking each package's manager what depends on it) and `dependents` (only that answer).
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerUninstallCommand(CommandLine& commandLine, cli::App& root);
void registerDependentsCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
