#pragma once
// `autostart` (`list`, the default; `disable`, `enable`, `remove`; `log`): the launch agents and daemons of
// the three launchd folders as a table or JSON document, switched off or on or moved to the Trash through
// planned launchctl and mv commands run by the plan runner, and the end of their log files.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerAutostartCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
