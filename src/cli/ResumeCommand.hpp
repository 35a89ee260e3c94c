#pragma once
// `resume`: shows, forgets or repeats the resumable action that a power loss, a restart or a killed process
// cut off (the journal running-action.json). The repeat is an ordinary run of the tool as a child process
// with the stored command line, sharing this process's terminal and streams.
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "models/InterruptedAction.hpp"

namespace brindlewick {

class CommandLine;
class Environment;

namespace Resume {
// Two lines: "Cut off (<reason>): <title>, started <time>" and "  $ brindlewick <stored arguments>".
std::string describe(const InterruptedAction& action, const Environment& environment);
// The arguments of the repeat: the stored ones with "--yes" (when `yes` and neither -y nor --yes is stored)
// and then "--json" (when `json`) added — before a stored "--", so they never become operands.
std::vector<std::string> rerunArguments(std::vector<std::string> stored, bool yes, bool json);
// Why the stored arguments must not run again, or nothing when they may: the first word must name a
// resumable command (managers install included) and the stored list be exactly what the journal keeps of
// one; every word before "--" that begins with "-" must be an option of that command; no word holds
// control characters. The repeat then checks the operands as typed.
std::optional<std::string> refusal(const std::vector<std::string>& stored, const cli::App& root);
} // namespace Resume

void registerResumeCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
