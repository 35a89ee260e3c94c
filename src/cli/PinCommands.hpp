#pragma once
// `pin`, `unpin` and `pins`: the tool's own pins in pins.json (no scan; any package ID, installed or not)
// and, with --native, Homebrew's own pin (`brew pin` / `brew unpin`) run as a planned action.
namespace CLI {
class App;
}

namespace brindlewick {

class CommandLine;

void registerPinCommand(CommandLine& commandLine, CLI::App& root);
void registerUnpinCommand(CommandLine& commandLine, CLI::App& root);
void registerPinsCommand(CommandLine& commandLine, CLI::App& root);

} // namespace brindlewick
