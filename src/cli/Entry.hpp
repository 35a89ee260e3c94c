#pragma once
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {
struct Context;
class CommandLine;
// As in cli/Commands.hpp, without the parser's header.
using CommandRegistration = void (*)(CommandLine& commandLine, cli::App& root);
// The program: takes the arguments without the program path, runs the chosen command and returns the
// process exit code, having printed whatever the way out prints (see CommandLine). A command line that
// starts a resumable action is marked in running-action.json of the configuration folder before it is
// parsed, and the mark is removed again on every way out this function controls.
//
// Runs in process: tests call it with their own Context. Each call is one run of the tool: the language
// lookup and the running action are those of this call.
//
// `extraCommands` are registered after the tool's own (test programs add commands of their own here).
int runBrindlewick(Context& context, const std::vector<std::string>& arguments,
                   const std::vector<CommandRegistration>& extraCommands = {});
} // namespace brindlewick
