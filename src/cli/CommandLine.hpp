#pragma once
// The command-line parser as this tool uses it: a root command with subcommands and groups of subcommands,
// a default subcommand per level (the root's is `scan`), hidden commands, and one way out for every error.
//
// Parsing and running are two steps. Each command registers a `run` function; parsing picks the command and
// fills its options, and only then is the chosen `run` called. What the process prints and its exit code:
// - help (-h, --help, "help <command>"): the help text on standard output, 0;
// - --version on the root: the version on standard output, 0;
// - a usage error of the parser or a ValidationError (from a command's checks or its run): "Error: ", the
//   message, the usage line of the command and a --help hint on standard error, 64;
// - a word where a command is expected that names no command (and is no argument of the default command):
//   "Error: Unknown command “<word>”.", the usage line and the --help hint, 64;
// - ExitCodeError: nothing, its code;
// - CLIError and every other error: "Error: " and the error's message on standard error, 1.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace brindlewick {

struct Context;

class CommandLine {
  public:
    // `name` is the program name, `description` its one-line abstract.
    CommandLine(Context& context, const std::string& name, const std::string& description);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    Context& context() const { return context_; }
    CLI::App& root() { return *root_; }

    // Registers a command under parent (the root or a group). `run` is called after the whole command line
    // was parsed when this command was chosen. A hidden command works but is not listed in help.
    CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& description,
                         std::function<void()> run, bool hidden = false);
    // Registers a group of subcommands. When the command line names none of its subcommands (nothing
    // follows, or an option follows), the one named `defaultName` runs with the remaining words.
    CLI::App* addGroup(CLI::App& parent, const std::string& name, const std::string& description,
                       const std::string& defaultName);
    // Sets the subcommand that runs when a level's command line names none (the root's default).
    void setDefault(CLI::App& parent, const std::string& defaultName);
    // A validation step of a command: runs after parsing, before any command runs, when `command` is the
    // chosen command or one of its parents. A ValidationError it throws is a usage error (exit code 64).
    void addCheck(CLI::App& command, std::function<void()> check);

    // Parses the arguments (without the program path), runs the chosen command and returns the exit code,
    // having written whatever the way out prints. Never throws.
    int execute(std::vector<std::string> arguments);

    // The arguments with the default subcommands put in where the command line names none, and
    // "help <command…>" turned into "<command…> --help". A word that names no subcommand goes to the default
    // subcommand only when that one takes positional arguments. Exposed for tests.
    std::vector<std::string> withDefaults(std::vector<std::string> arguments) const;

    // The shell-completion script of the command tree for "bash", "zsh" or "fish" (as the hidden root option
    // --generate-completion-script prints it). Hidden commands and options are left out; a level with a
    // default subcommand also completes that subcommand's options.
    std::string completionScript(const std::string& shell) const;

  private:
    int usageError(const std::string& message, const CLI::App* app = nullptr);
    // The first word of the command line that stands where a subcommand is expected but names none,
    // with the level it stands on; nothing when every such word is a subcommand.
    std::optional<std::pair<std::string, const CLI::App*>> unknownCommand(const std::vector<std::string>& words) const;
    CLI::App* deepestChosen() const;

    Context& context_;
    std::unique_ptr<CLI::App> root_;
    std::map<const CLI::App*, std::string> defaults_;
    std::multimap<const CLI::App*, std::function<void()>> checks_;
    std::function<void()> chosenRun_;
};

// The values an option accepts, compared exactly (case-sensitive). Help lists them, a value outside them is
// a usage error naming the option, and shell completion offers exactly them.
CLI::Validator valueChoice(std::vector<std::string> values);
// The values of the option's valueChoice, or an empty list when it has none.
std::vector<std::string> valueChoices(CLI::Option& option);

} // namespace brindlewick
