#pragma once
// `export`: the explicitly installed packages of this Mac with the tool's pins and the library's notes and
// profiles, written as a packfile (Brindlewick.json) or a Brewfile, to a file or to standard output.
namespace CLI {
class App;
}

namespace brindlewick {

class CommandLine;

void registerExportCommand(CommandLine& commandLine, CLI::App& root);

} // namespace brindlewick
