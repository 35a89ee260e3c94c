#pragma once
// `export`: the explicitly installed packages of this Mac with the tool's pins and the library's notes and
// profiles, written as a packfile (Brindlewick.json) or a Brewfile, to a file or to standard output.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerExportCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
