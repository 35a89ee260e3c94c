#pragma once
// The package edits: `reason` (Homebrew's install reason), `extras` (the extra packages of a pipx or uv
// tool), `variants` (the build variants of a MacPorts port) and the `tap` group (list, add, remove Homebrew
// taps). Each scans only the managers it needs, plans with PackageEdits and runs the plan as an `edit`
// action.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerReasonCommand(CommandLine& commandLine, cli::App& root);
void registerExtrasCommand(CommandLine& commandLine, cli::App& root);
void registerVariantsCommand(CommandLine& commandLine, cli::App& root);
void registerTapCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
