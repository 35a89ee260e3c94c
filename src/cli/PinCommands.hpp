#pragma once
// `pin`, `unpin` and `pins`: the tool's own pins in pins.json (no scan; any package ID, installed or not)
// and, with --native, Homebrew's own pin (`brew pin` / `brew unpin`) run as a planned action.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerPinCommand(CommandLine& commandLine, cli::App& root);
void registerUnpinCommand(CommandLine& commandLine, cli::App& root);
void registerPinsCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
