#pragma once
// `background` (`status`, the default; `enable [--at HH:MM] [--audit]`; `disable`): switches the daily
// background check — a per-user launch agent that runs `check --notify --auto-update` — on and off and shows
// its state, as a few lines or, with --json, the BackgroundStatus document.
#include <filesystem>
#include <string>

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

struct Context;
class CommandLine;

namespace BackgroundText {
// The absolute path of the running tool for the agent to start, from the program's first argument: with a
// "/" taken against the working folder and standardised; else looked up along the search path; else the
// running program's own file as the system reports it; else the argument unchanged.
std::string executablePath(const Context& context, const std::string& argumentZero);
} // namespace BackgroundText

void registerBackgroundCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
