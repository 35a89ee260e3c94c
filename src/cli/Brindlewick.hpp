#pragma once
// The root command `brindlewick`: its name, abstract and longer help in the current language, the version,
// all subcommands in registration order, and `scan` as the default subcommand. The root does no work of its
// own.
#include <string>
#include <vector>

namespace brindlewick {

class CommandLine;

struct Brindlewick {
    static constexpr const char* commandName = "brindlewick";
    static constexpr const char* defaultSubcommand = "scan";

    // The one-line description.
    static std::string abstract();
    // The longer help below the command list.
    static std::string discussion();
    // Sets the root's texts and version and registers the commands of the registration table.
    static void configure(CommandLine& commandLine);
    // The same for running `arguments`: commands they cannot choose are registered in outline only, or not
    // at all (see CommandLine::registerFor).
    static void configure(CommandLine& commandLine, const std::vector<std::string>& arguments);
};

} // namespace brindlewick
