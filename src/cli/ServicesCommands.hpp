#pragma once
// `services` (`list`, the default; `start`, `stop`, `restart`, `run`, `kill`; `log`): Homebrew's background
// services as a table or JSON document, switched through planned `brew services` commands run by the plan
// runner, and the end of their log files.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerServicesCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
