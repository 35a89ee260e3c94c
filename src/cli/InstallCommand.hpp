#pragma once
// `install <package-id>… [--version <v>] [--dry-run] [--json] [-y]`: installs packages named by the IDs that
// `search` prints, manager by manager through the import runner; with --version one package at exactly that
// version, and an installed package is switched to it instead. Homebrew's Ruby, once installed, is put on
// the PATH through the shell-file editor.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerInstallCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
