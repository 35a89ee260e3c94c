#pragma once
// `remedy <id>`: runs one of the fixes the output checks suggested after an action (the ids of the `→` lines,
// `remedy.actionId` in NDJSON) through the plan runner, recorded in the history as a `fix`.
namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerRemedyCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
