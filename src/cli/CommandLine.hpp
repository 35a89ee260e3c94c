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
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// CLI11 (the parser underneath) is included by CommandLine.cpp only; commands declare their options through
// the stand-ins below.
namespace CLI {
class App;
class Option;
} // namespace CLI

namespace brindlewick {

struct Context;
class CommandLine;

// Stand-ins for CLI11's App, Option and Validator: the part of them the commands use, with CLI11's names and
// meanings. Each forwards to the CLI11 object it stands for, which the CommandLine owns; pointers to them
// stay valid as long as the CommandLine.
namespace cli {

class App;
class Option;
// CommandLine.cpp's way to the CLI11 objects.
struct Access;

// A check or transformation of an option's values (a CLI11 Validator).
class Validator {
  public:
    ~Validator();
    Validator(const Validator&);
    Validator& operator=(const Validator&);

    // The CLI11 validator, known to CommandLine.cpp only.
    struct Impl;
    explicit Validator(std::shared_ptr<const Impl> impl);
    const Impl& impl() const { return *impl_; }

  private:
    std::shared_ptr<const Impl> impl_;
};

// A number from min to max (CLI::Range).
Validator Range(int min, int max);

namespace detail {
// What an enumeration option holds while its text is converted: CLI11 reads enumerations through their
// underlying type, so every one with an int underneath reads as this one does.
enum class AnyEnum : int {};
Validator checkedTransformer(const std::map<std::string, AnyEnum>& mapping);
} // namespace detail

// A word of the map's keys (or one of the values' numbers) becomes the value (CLI::CheckedTransformer).
template <class E>
    requires std::is_enum_v<E>
Validator CheckedTransformer(const std::map<std::string, E>& mapping) {
    static_assert(std::is_same_v<std::underlying_type_t<E>, int>, "only enumerations over int");
    std::map<std::string, detail::AnyEnum> converted;
    for (const auto& [word, value] : mapping) converted.emplace(word, static_cast<detail::AnyEnum>(value));
    return detail::checkedTransformer(converted);
}

class Option {
  public:
    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    Option* required(bool value = true);
    Option* check(const Validator& validator);
    Option* transform(const Validator& validator);
    Option* default_str(std::string value);
    Option* allow_extra_args(bool value = true);
    Option* group(const std::string& name);
    // How often the option was given on the parsed command line.
    std::size_t count() const;

  private:
    friend class App;
    friend class brindlewick::CommandLine;
    explicit Option(CLI::Option* option) : option_(option) {}
    CLI::Option* option_;
};

class App {
  public:
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Options whose value is stored in `variable` when given. Defined for the types the commands use (see
    // CommandLine.cpp); enumerations (and optional ones) over int below.
    template <class T> Option* add_option(std::string name, T& variable, std::string description = "");
    template <class E>
        requires std::is_enum_v<E>
    Option* add_option(std::string name, E& variable, std::string description = "") {
        static_assert(std::is_same_v<std::underlying_type_t<E>, int>, "only enumerations over int");
        return addEnumOption(
            std::move(name), [&variable](detail::AnyEnum value) { variable = static_cast<E>(value); },
            [&variable] { return static_cast<detail::AnyEnum>(variable); }, std::move(description));
    }
    template <class E>
        requires std::is_enum_v<E>
    Option* add_option(std::string name, std::optional<E>& variable, std::string description = "") {
        static_assert(std::is_same_v<std::underlying_type_t<E>, int>, "only enumerations over int");
        return addOptionalEnumOption(
            std::move(name),
            [&variable](const std::optional<detail::AnyEnum>& value) {
                variable = value ? std::optional<E>(static_cast<E>(*value)) : std::nullopt;
            },
            [&variable] {
                return variable ? std::optional<detail::AnyEnum>(static_cast<detail::AnyEnum>(*variable))
                                : std::nullopt;
            },
            std::move(description));
    }
    // Options whose values go to `function` when given. Defined for std::string and std::vector<std::string>.
    template <class T> Option* add_option_function(std::string name, const std::function<void(const T&)>& function,
                                                   std::string description = "");
    Option* add_flag(std::string name, bool& flag, std::string description = "");
    void set_version_flag(std::string name, const std::string& version);

    App* footer(std::string text);
    // A footer worked out only when this command's help is printed, for text whose parts cost a start
    // something (reading an address sets libcurl up). The help shows it exactly as footer(text()) would.
    App* footer(std::function<std::string()> text);
    App* group(std::string name);
    App* name(std::string name);
    App* allow_extras(bool value = true);
    App* prefix_command(bool value = true);

    const std::string& get_name() const;
    // The subcommand of that name, or nullptr.
    App* get_subcommand(const std::string& name) const;
    // Whether the command (or a command above it, for options that fall through) has the option: a name as
    // typed, "-y" or "--yes".
    bool has_option(const std::string& name) const;
    // The subcommands `filter` accepts, in the order they were added.
    std::vector<App*> get_subcommands(const std::function<bool(const App*)>& filter) const;
    // The words the command did not parse (with allow_extras or prefix_command).
    std::vector<std::string> remaining() const;
    // Parses the arguments, given in reverse order as CLI11 takes them, without running any command.
    void parse(std::vector<std::string>& reversedArguments);

  private:
    friend class brindlewick::CommandLine;
    friend struct Access;
    App(CLI::App* app, bool outline) : app_(app), outline_(outline) {}
    App* addSubcommand(const std::string& name, const std::string& description, bool outline);
    // An option of a command in outline stands for nothing: its settings go nowhere, and it is never given.
    Option* wrap(CLI::Option* option);
    Option* addEnumOption(std::string name, std::function<void(detail::AnyEnum)> set,
                          std::function<detail::AnyEnum()> get, std::string description);
    Option* addOptionalEnumOption(std::string name, std::function<void(const std::optional<detail::AnyEnum>&)> set,
                                  std::function<std::optional<detail::AnyEnum>()> get, std::string description);

    CLI::App* app_;
    // Registered with name, description and subcommands only (see CommandLine::registerFor).
    bool outline_ = false;
    // The footer given as a function, not yet asked for.
    std::function<std::string()> lateFooter_;
    std::vector<std::unique_ptr<App>> subcommands_;
    std::vector<std::unique_ptr<Option>> options_;
};

} // namespace cli

class CommandLine {
  public:
    // `name` is the program name, `description` its one-line abstract.
    CommandLine(Context& context, const std::string& name, const std::string& description);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    Context& context() const { return context_; }
    cli::App& root() { return *rootCommand_; }

    // Prepares the registration for running `words` only. A command of the root whose name is none of the
    // words is then registered in outline: its name, description and subcommands, as the root's help lists
    // them, but none of its options, which cost most of a short command's start and matter only to the
    // command the words choose. When the words cannot show the root's help either, such a command need not
    // be registered at all (`registers`). Nothing changes when the words ask for the completion script,
    // which lists every option. The root's default subcommand must be among the words.
    void registerFor(const std::vector<std::string>& words);
    // Whether a command of the root of that name is to be registered for the words given to registerFor.
    bool registers(const std::string& name) const;

    // Registers a command under parent (the root or a group). `run` is called after the whole command line
    // was parsed when this command was chosen. A hidden command works but is not listed in help.
    cli::App* addCommand(cli::App& parent, const std::string& name, const std::string& description,
                         std::function<void()> run, bool hidden = false);
    // Registers a group of subcommands. When the command line names none of its subcommands (nothing
    // follows, or an option follows), the one named `defaultName` runs with the remaining words.
    cli::App* addGroup(cli::App& parent, const std::string& name, const std::string& description,
                       const std::string& defaultName);
    // Sets the subcommand that runs when a level's command line names none (the root's default).
    void setDefault(cli::App& parent, const std::string& defaultName);
    // A validation step of a command: runs after parsing, before any command runs, when `command` is the
    // chosen command or one of its parents. A ValidationError it throws is a usage error (exit code 64).
    void addCheck(cli::App& command, std::function<void()> check);
    // Lets a list option of `command` take values that begin with "-" (MacPorts' "-x11"): after the option,
    // every word up to the next option of the command (or "--") is one of its values.
    void acceptDashValues(cli::App& command, cli::Option& option);
    // A list positional of `command` whose words name one thing (a package ID, or a manager and a name): the
    // usage line shows its name alone and its help one TEXT, never "[name...]". The command's own check
    // refuses words that name more than one.
    void showAsOne(cli::App& command, cli::Option& option);
    // Runs after every check, right before the chosen command; its errors end the run as the command's would.
    void beforeRun(std::function<void()> step) { beforeRun_ = std::move(step); }

    // Parses the arguments (without the program path), runs the chosen command and returns the exit code,
    // having written whatever the way out prints. Never throws.
    int execute(std::vector<std::string> arguments);
    // The message of the error that ended the last execute() with "Error: <message>" and 1 (a CLIError or
    // another failure of the command); nothing after a success, a usage error or an exit-code request.
    const std::optional<std::string>& failure() const { return failure_; }

    // The arguments with the default subcommands put in where the command line names none, and
    // "help <command…>" turned into "<command…> --help". A word that names no subcommand goes to the default
    // subcommand only when that one takes positional arguments. Exposed for tests.
    std::vector<std::string> withDefaults(std::vector<std::string> arguments) const;

    // The shell-completion script of the command tree for "bash", "zsh" or "fish" (as the root option
    // --generate-completion-script prints it). Hidden commands and options are left out; a level with a
    // default subcommand also completes that subcommand's options.
    std::string completionScript(const std::string& shell) const;

  private:
    int usageError(const std::string& message, const CLI::App* app = nullptr);
    // The first word of the command line that stands where a subcommand is expected but names none,
    // with the level it stands on; nothing when every such word is a subcommand.
    std::optional<std::pair<std::string, const CLI::App*>> unknownCommand(const std::vector<std::string>& words) const;
    CLI::App* deepestChosen() const;
    // The words with each value of an acceptDashValues option that begins with "-" written as
    // "--name=value", so the parser does not take it for an option.
    std::vector<std::string> withDashValues(std::vector<std::string> words) const;

    cli::App* addSubcommand(cli::App& parent, const std::string& name, const std::string& description);

    // The help's formatter, which knows the positionals of showAsOne.
    struct HelpFormatter;

    Context& context_;
    std::shared_ptr<HelpFormatter> formatter_;
    // Set by registerFor: the words, and whether they can show the root's help.
    std::optional<std::vector<std::string>> fullCommands_;
    bool listsEveryCommand_ = true;
    std::unique_ptr<CLI::App> root_;
    std::unique_ptr<cli::App> rootCommand_;
    std::map<const CLI::App*, std::string> defaults_;
    std::multimap<const CLI::App*, std::function<void()>> checks_;
    std::multimap<const CLI::App*, const CLI::Option*> dashValueOptions_;
    std::function<void()> chosenRun_;
    std::optional<std::string> failure_;
    std::function<void()> beforeRun_;
};

// The values an option accepts, compared exactly (case-sensitive). Help lists them, a value outside them is
// a usage error naming the option, and shell completion offers exactly them.
cli::Validator valueChoice(std::vector<std::string> values);
// As valueChoice(values), but the parser also lets `handedOn` through: values of the right kind that the
// command refuses itself with a sentence of its own (a manager the command cannot use). Help and completion
// still list `values` alone.
cli::Validator valueChoice(std::vector<std::string> values, std::vector<std::string> handedOn);
// Marks an option or positional argument whose values are names of files or folders: shell completion
// offers the file names there. Accepts every value (the command checks the path when it acts).
cli::Validator fileNames();
// Accepts whole decimal numbers from `min` to `max` only: no sign, no hexadecimal or octal form, no exponent.
cli::Validator wholeNumberIn(int min, int max);

} // namespace brindlewick
