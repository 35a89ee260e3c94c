#pragma once
// The list of the tool's commands, in the order they are registered and listed in the root's help.
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

// Declares one command (or one group with its subcommands) under the root: add it with
// commandLine.addCommand / addGroup and give it a run function.
using CommandRegistration = void (*)(CommandLine& commandLine, cli::App& root);

// A command's registration with the name it registers under the root.
struct NamedRegistration {
    const char* name;
    CommandRegistration registration;
};

// Every command of the tool, in registration order.
const std::vector<NamedRegistration>& commandRegistrations();

} // namespace brindlewick
