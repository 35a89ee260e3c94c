#pragma once
// `uninstall` (after asking each package's manager what depends on it) and `dependents` (only that answer).
namespace CLI {
class App;
}

namespace brindlewick {

class CommandLine;

void registerUninstallCommand(CommandLine& commandLine, CLI::App& root);
void registerDependentsCommand(CommandLine& commandLine, CLI::App& root);

} // namespace brindlewick
