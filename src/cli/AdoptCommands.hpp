#pragma once
// `adoptable`, `adopt` and `migrate`: what software installed by hand a package manager could take over,
// handing manual apps over to Homebrew casks, and moving a pip tool to pipx or uv.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerAdoptableCommand(CommandLine& commandLine, cli::App& root);
void registerAdoptCommand(CommandLine& commandLine, cli::App& root);
void registerMigrateCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
