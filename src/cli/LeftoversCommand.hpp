#pragma once
// `leftovers <app>`: what an application left in ~/Library, as a table or the LeftoverReport, and with
// --trash one move per find into the Trash through the shared plan runner (confirmed, summarised, recorded).
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerLeftoversCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
