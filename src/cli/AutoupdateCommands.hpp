#pragma once
// `autoupdate` (`list`, the default; `add <package>`; `remove <package>`; `run [--notify]`): the packages
// marked for automatic updating in auto-updates.json, and running their updates at once.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerAutoupdateCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
