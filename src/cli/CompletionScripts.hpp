#pragma once
// Shell-completion scripts for bash, zsh and fish, written from a plain description of the command tree.
// The scripts complete subcommands, the options of the command being typed, the listed values of an
// option that takes one (manager ids for -m, the sort keys …), and file names for the options and arguments
// that take a file. After a flag (an option without a value) the next word completes as if the flag were
// not there. They know nothing but the tree they were generated from, so they never run the tool while
// completing.
#include <string>
#include <utility>
#include <vector>

namespace brindlewick {

struct CompletionTree {
    struct Option {
        std::vector<std::string> names; // with their dashes: "-m", "--manager"
        bool takesValue = false;
        std::vector<std::string> choices; // empty: any value
        bool fileNames = false;           // the value is a file or folder name
        std::string help;
    };
    struct Command {
        std::string path; // the subcommand words joined by single blanks; empty for the root
        std::vector<std::pair<std::string, std::string>> subcommands; // name, help
        std::vector<Option> options;
        bool fileArguments = false; // its positional arguments are file or folder names
    };
    std::string program;
    std::vector<Command> commands;
};

namespace CompletionScripts {
// A script to source (or put into bash-completion's folder); registers `_<program>` with `complete -F`.
std::string bash(const CompletionTree& tree);
// A `#compdef` file for $fpath; also works when sourced after compinit.
std::string zsh(const CompletionTree& tree);
// A file for fish's completions folder.
std::string fish(const CompletionTree& tree);
} // namespace CompletionScripts

} // namespace brindlewick
