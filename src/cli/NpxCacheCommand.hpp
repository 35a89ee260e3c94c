#pragma once
// `npx-cache` (`list`, the default; `clear`): the folders of the npx cache with their size and packages, and
// moving all of them, or those named by hash or package name, to the Trash. Asks nothing, records nothing.
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerNpxCacheCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
