/*
 * Builds a command tree on top of CLI11, rewrites the typed words into a form the parser accepts,
 * and runs the command they name. Commands are registered through CommandLine, which hands out
 * cli::App and Option wrappers and keeps defaults, checks and dash-value options under the
 * CLI::App pointer. registerFor() belongs before the registrations, because addSubcommand() uses
 * its words to decide which commands get options. execute() inserts defaults, joins dash values,
 * rejects unknown commands and parses; only then do checks and the chosen command run. Help,
 * version and completion requests leave the parser as exceptions.
 */
#include "cli/CommandLine.hpp"

#include <ostream>

#include <algorithm>
#include <set>

#include <CLI/CLI.hpp>

#include "cli/CLIError.hpp"
#include "cli/CompletionScripts.hpp"
#include "core/Context.hpp"
#include "models/L10n.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

constexpr const char* completionOption = "--generate-completion-script";
// These two names tag validators so that choicesOf() and namesFiles() can find them again on a
// finished option; attaching and looking up must use the same name.
constexpr const char* choiceValidatorName = "choice";
constexpr const char* fileValidatorName = "file";

// Thrown by the completion option while parsing, before the parser asks for a subcommand (as help and
// --version do); execute() prints the script.
struct CompletionRequested {
    // Already one of completionShells(): the option's validator runs before the callback that
    // throws this.
    std::string shell;
};

// The parser's error message in the user's language: its fixed English phrases become German ones, the
// option names and values in between stay as they are.
std::string parserMessage(std::string message) {
    // The parser's phrases are English already, so no other language needs a rewrite.
    if (L10n::language() != AppLanguage::de) return message;
    // The order matters: "A subcommand is required" must come before " is required", or the
    // shorter phrase would replace its end first and the whole sentence would no longer be found.
    static const std::vector<std::pair<std::string, std::string>> phrases{
        {"The following arguments were not expected: ", "Diese Argumente wurden nicht erwartet: "},
        {"The following argument was not expected: ", "Dieses Argument wurde nicht erwartet: "},
        {"A subcommand is required", "Ein Befehl ist erforderlich"},
        {" is required", " ist erforderlich"},
        {" required TEXT missing", " TEXT fehlt"},
        {" required INT missing", " ZAHL fehlt"},
        {"Expected exactly ", "Erwartet genau "},
        {"Expected at least ", "Erwartet mindestens "},
        {" arguments to ", " Argumente für "},
        {", got ", ", erhalten: "},
        {"Could not convert: ", "Nicht umwandelbar: "},
        {"The value ", "Der Wert "},
        {" is not an allowed value for ", " ist nicht erlaubt für "},
        {": too many inputs for a flag", ": zu viele Werte für einen Schalter"},
        {" excludes ", " schließt aus: "},
        {" requires ", " braucht "},
        {"Too many positional arguments with unlimited expected args", "Zu viele Argumente"},
    };
    // After each replacement the search goes on behind the inserted German text, so a translation
    // is not searched again for the same phrase and the loop ends.
    for (const auto& [english, german] : phrases)
        for (std::size_t at = message.find(english); at != std::string::npos;
             at = message.find(english, at + german.size()))
            message.replace(at, english.size(), german);
    return message;
}

// The shells the completion option accepts. A new one also needs its own branch in
// completionScript(), which otherwise answers with the bash script.
std::vector<std::string> completionShells() { return {"bash", "zsh", "fish"}; }

bool isHelpWord(const std::string& argument) { return argument == "-h" || argument == "--help"; }

// Root options that work without a subcommand, so no default subcommand is put in front of them.
bool isRootOnlyOption(const std::string& argument) { return argument == "--version" || argument == completionOption; }

// All registered subcommands, hidden ones included. The filter makes the difference: without one,
// CLI11 returns only the subcommands chosen by the last parse, which is what deepestChosen()
// relies on.
std::vector<const CLI::App*> subcommandsOf(const CLI::App* app) {
    return app->get_subcommands([](const CLI::App*) { return true; });
}

// Compares the exact registered name and returns null when no direct child has it; deeper levels
// are not searched.
const CLI::App* subcommandNamed(const CLI::App* app, const std::string& name) {
    for (const CLI::App* sub : subcommandsOf(app))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// Tells withDefaults() whether a word that names no subcommand can be an argument of the default
// command.
bool takesPositionals(const CLI::App* app) {
    return !app->get_options([](const CLI::Option* option) { return option->get_positional(); }).empty();
}

// The values of the option's valueChoice, or an empty list when it has none.
std::vector<std::string> choicesOf(CLI::Option& option) {
    // CLI11 reports a missing validator by throwing, so for an option without choices the
    // exception is the normal answer, not a failure.
    try {
        // valueChoice() stores its list as the validator's description: "{bash,zsh,fish}" loses
        // its braces and is split at the commas into three values. A value must therefore contain
        // no comma itself.
        std::string listed = option.get_validator(choiceValidatorName)->get_description();
        if (listed.size() < 2) return {};
        return text::split(std::string_view(listed).substr(1, listed.size() - 2), ",", true);
    } catch (const CLI::OptionNotFound&) {
        return {};
    }
}

bool namesFiles(const CLI::Option& option) {
    try {
        // Only whether the lookup throws counts; the validator found is not used. The cast is
        // needed because the lookup by name is not available on a const option.
        const_cast<CLI::Option&>(option).get_validator(fileValidatorName);
        return true;
    } catch (const CLI::OptionNotFound&) {
        return false;
    }
}

} // namespace

namespace cli {

// Reaches into App's own members on behalf of execute(), which calls it just before printing help.
struct Access {
    // Gives the parser the late footer of the command whose help is about to be printed; false when
    // `shown` is not `app` or below it.
    static bool writeLateFooter(App& app, const CLI::App* shown) {
        // Walks the wrappers depth first until one wraps `shown`. The exchange clears the stored
        // function, so it runs once at most, and its text then stays in the parser as an ordinary
        // footer. Commands whose help is not printed never pay for building theirs.
        if (app.app_ == shown) {
            if (app.lateFooter_) app.app_->footer(std::exchange(app.lateFooter_, nullptr)());
            return true;
        }
        for (const auto& subcommand : app.subcommands_)
            if (writeLateFooter(*subcommand, shown)) return true;
        return false;
    }
};

struct Validator::Impl {
    // Held through a shared pointer to const, so copies of a Validator share this one parser
    // validator.
    CLI::Validator validator;
};

Validator::Validator(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Validator::~Validator() = default;
Validator::Validator(const Validator&) = default;
Validator& Validator::operator=(const Validator&) = default;

namespace {
Validator wrapValidator(CLI::Validator validator) {
    return Validator(std::make_shared<const Validator::Impl>(Validator::Impl{std::move(validator)}));
}
} // namespace

Validator Range(int min, int max) { return wrapValidator(CLI::Range(min, max)); }

// Accepts the names in the mapping and replaces the typed text by the mapped value, which the enum
// option's own conversion then reads.
Validator detail::checkedTransformer(const std::map<std::string, AnyEnum>& mapping) {
    return wrapValidator(CLI::CheckedTransformer(mapping));
}

// This setter and those after it do nothing when option_ is null, as it is for options of an
// outline command. They still return this, so registration code can chain calls without knowing
// which kind of command it fills.
Option* Option::required(bool value) {
    if (option_) option_->required(value);
    return this;
}

Option* Option::check(const Validator& validator) {
    if (option_) option_->check(validator.impl().validator);
    return this;
}

Option* Option::transform(const Validator& validator) {
    if (option_) option_->transform(validator.impl().validator);
    return this;
}

Option* Option::default_str(std::string value) {
    if (option_) option_->default_str(std::move(value));
    return this;
}

Option* Option::allow_extra_args(bool value) {
    if (option_) option_->allow_extra_args(value);
    return this;
}

Option* Option::group(const std::string& name) {
    if (option_) option_->group(name);
    return this;
}

// An option of an outline command counts as not given.
std::size_t Option::count() const { return option_ ? option_->count() : 0; }

App::~App() = default;

// Takes ownership of the wrapper, not of the CLI11 option, which belongs to its CLI::App. The
// returned pointer stays valid while options_ grows, because the vector holds pointers and not the
// wrappers themselves. A null option is allowed and yields a wrapper that ignores its setters.
Option* App::wrap(CLI::Option* option) {
    options_.push_back(std::unique_ptr<Option>(new Option(option)));
    return options_.back().get();
}

// With `outline` set, the command exists with its name and description, so help can list it, but
// later calls that add options to it register nothing with the parser.
App* App::addSubcommand(const std::string& name, const std::string& description, bool outline) {
    CLI::App* sub = app_->add_subcommand(name, description);
    // The parser gives a new command its help flag before it takes over the parent's option group.
    if (CLI::Option* help = sub->get_help_ptr()) help->group(sub->option_defaults()->get_group());
    // The parser also hands a new command its parent's footer; a group's discussion and examples are the
    // group's own, and a subcommand's help shows only what the subcommand itself says.
    sub->footer(std::string());
    subcommands_.push_back(std::unique_ptr<App>(new App(sub, outline)));
    return subcommands_.back().get();
}

template <class T> Option* App::add_option(std::string name, T& variable, std::string description) {
    // In an outline command the variable is never bound and keeps the value it had.
    if (outline_) return wrap(nullptr);
    return wrap(app_->add_option(std::move(name), variable, std::move(description)));
}

// The template's body is in this source file alone, so every variable type used by other sources
// needs an instantiation here; without it the program does not link.
template Option* App::add_option(std::string, std::string&, std::string);
template Option* App::add_option(std::string, std::optional<std::string>&, std::string);
template Option* App::add_option(std::string, std::vector<std::string>&, std::string);
template Option* App::add_option(std::string, int&, std::string);
template Option* App::add_option(std::string, long long&, std::string);

namespace {
// What App::add_option(name, variable, description) does for a variable of type T, with the value read
// through `get` and stored through `set`.
template <class T> CLI::Option* addOptionThrough(CLI::App& app, std::string name, std::function<void(const T&)> set,
                                                 std::function<T()> get, std::string description) {
    // `set` is called only after a successful conversion, so a bad value leaves the target
    // untouched; returning false makes the parser report the conversion error.
    auto convert = [set = std::move(set)](const CLI::results_t& results) {
        T value{};
        bool converted = CLI::detail::lexical_conversion<T, T>(results, value);
        if (converted) set(value);
        return converted;
    };
    CLI::Option* option =
        app.add_option(std::move(name), std::move(convert), std::move(description), false,
                       [get = std::move(get)] { return CLI::detail::checked_to_string<T, T>(get()); });
    // CLI11 derives these settings from the variable's type when it binds one directly. Here it
    // sees only a callback, so the type name for the help and the numbers of values have to be
    // given by hand.
    option->type_name(CLI::detail::type_name<T>());
    option->type_size(CLI::detail::type_count_min<T>::value, CLI::detail::type_count<T>::value);
    option->expected(CLI::detail::expected_count<T>::value);
    option->run_callback_for_default();
    return option;
}
} // namespace

// Works on AnyEnum through `set` and `get`, so one compiled function serves different enum types.
Option* App::addEnumOption(std::string name, std::function<void(detail::AnyEnum)> set,
                           std::function<detail::AnyEnum()> get, std::string description) {
    if (outline_) return wrap(nullptr);
    return wrap(addOptionThrough<detail::AnyEnum>(
        *app_, std::move(name), [set = std::move(set)](const detail::AnyEnum& value) { set(value); }, std::move(get),
        std::move(description)));
}

// The same for an optional: `get` can report that no value is set, and `set` receives the whole
// optional.
Option* App::addOptionalEnumOption(std::string name, std::function<void(const std::optional<detail::AnyEnum>&)> set,
                                   std::function<std::optional<detail::AnyEnum>()> get, std::string description) {
    if (outline_) return wrap(nullptr);
    return wrap(addOptionThrough<std::optional<detail::AnyEnum>>(*app_, std::move(name), std::move(set), std::move(get),
                                                                 std::move(description)));
}

template <class T> Option* App::add_option_function(std::string name, const std::function<void(const T&)>& function,
                                                    std::string description) {
    if (outline_) return wrap(nullptr);
    return wrap(app_->add_option_function<T>(std::move(name), function, std::move(description)));
}

// As with add_option, a further value type needs its own instantiation here.
template Option* App::add_option_function(std::string, const std::function<void(const std::string&)>&, std::string);
template Option* App::add_option_function(std::string, const std::function<void(const std::vector<std::string>&)>&,
                                          std::string);

Option* App::add_flag(std::string name, bool& flag, std::string description) {
    if (outline_) return wrap(nullptr);
    return wrap(app_->add_flag(std::move(name), flag, std::move(description)));
}

void App::set_version_flag(std::string name, const std::string& version) {
    app_->set_version_flag(
        std::move(name), version,
        tr("Display program version information and exit", "Die Programmversion zeigen und beenden"));
}

App* App::footer(std::string text) {
    app_->footer(std::move(text));
    return this;
}

// Only stores the function; Access::writeLateFooter() calls it when this command's help is about
// to be printed. A second call replaces a function that has not run yet.
App* App::footer(std::function<std::string()> text) {
    // CLI11's own footer function would add a line break of its own after the text.
    lateFooter_ = std::move(text);
    return this;
}

App* App::group(std::string name) {
    app_->group(std::move(name));
    return this;
}

App* App::name(std::string name) {
    app_->name(std::move(name));
    return this;
}

App* App::allow_extras(bool value) {
    app_->allow_extras(value);
    return this;
}

App* App::prefix_command(bool value) {
    app_->prefix_command(value);
    return this;
}

const std::string& App::get_name() const { return app_->get_name(); }

App* App::get_subcommand(const std::string& name) const {
    for (const auto& subcommand : subcommands_)
        if (subcommand->app_->check_name(name)) return subcommand.get();
    return nullptr;
}

// Also climbs through the parents, so an option of an enclosing group or of the root counts as
// known here. For an outline command, its own skipped options are not found.
bool App::has_option(const std::string& name) const {
    for (const CLI::App* app = app_; app != nullptr; app = app->get_parent())
        if (app->get_option_no_throw(name) != nullptr) return true;
    return false;
}

// Asks the filter about each registered direct child, whether or not the last parse chose it.
std::vector<App*> App::get_subcommands(const std::function<bool(const App*)>& filter) const {
    std::vector<App*> chosen;
    for (const auto& subcommand : subcommands_)
        if (filter(subcommand.get())) chosen.push_back(subcommand.get());
    return chosen;
}

std::vector<std::string> App::remaining() const { return app_->remaining(); }

// CLI11 takes words from the end of this vector, hence the reversed order, and changes the vector
// while parsing.
void App::parse(std::vector<std::string>& reversedArguments) { app_->parse(reversedArguments); }

} // namespace cli

cli::Validator valueChoice(std::vector<std::string> values) { return valueChoice(std::move(values), {}); }

// Values in `handedOn` are accepted but appear neither in the help, nor in the error message, nor
// among the completions, because `listed` is built from `values` alone.
cli::Validator valueChoice(std::vector<std::string> values, std::vector<std::string> handedOn) {
    std::string listed = "{" + text::join(values, ",") + "}";
    return cli::wrapValidator(CLI::Validator(
        [values, handedOn, listed](std::string& input) -> std::string {
            // For a CLI11 validator an empty string means accepted; any other text is the error
            // message.
            if (std::find(values.begin(), values.end(), input) != values.end()) return {};
            if (std::find(handedOn.begin(), handedOn.end(), input) != handedOn.end()) return {};
            return tr(input + " not in " + listed, input + " nicht in " + listed);
        },
        listed, choiceValidatorName));
}

// Accepts every input and checks no path. Its only use is the validator's name, by which
// namesFiles() tells completionScript() to offer file names.
cli::Validator fileNames() {
    return cli::wrapValidator(CLI::Validator([](std::string&) { return std::string(); }, "", fileValidatorName));
}

cli::Validator wholeNumberIn(int min, int max) {
    // Shown in the help and in the error: for 1 and 10, the input "-3" fails the digit test below
    // and gives "Value -3 not in range [1 - 10]".
    std::string range = "[" + std::to_string(min) + " - " + std::to_string(max) + "]";
    return cli::wrapValidator(CLI::Validator(
        [min, max, range](std::string& input) -> std::string {
            // Digits alone: no sign, no blanks.
            bool digits = !input.empty() && input.front() >= '0' && input.front() <= '9';
            if (digits && numbers::decimalIn(input, min, max)) return {};
            return tr("Value " + input + " not in range " + range, "Wert " + input + " nicht im Bereich " + range);
        },
        "INT in " + range));
}

// CLI11's formatter, except for the positionals of showAsOne: their usage is their name alone.
struct CommandLine::HelpFormatter : CLI::Formatter {
    // Filled by showAsOne(). The options are compared by address and belong to the command tree
    // under root_.
    std::set<const CLI::Option*> shownAsOne;

    std::string make_option_usage(const CLI::Option* option) const override {
        if (shownAsOne.count(option)) return make_option_name(option, true);
        return CLI::Formatter::make_option_usage(option);
    }
};

// The root wrapper is created with outline off, so options of the root itself are always
// registered.
CommandLine::CommandLine(Context& context, const std::string& name, const std::string& description)
    : context_(context), formatter_(std::make_shared<HelpFormatter>()),
      root_(std::make_unique<CLI::App>(description, name)), rootCommand_(new cli::App(root_.get(), false)) {
    // Set before any subcommand exists: each takes its parent's formatter.
    root_->formatter(formatter_);
    // Exactly one subcommand must be named. withDefaults() supplies it when the user leaves it out
    // and the root has a default.
    root_->require_subcommand(1);
    // The parser's own words in the user's language: the labels of its help and usage lines, the names
    // of the option and command groups, the help flag.
    if (L10n::language() == AppLanguage::de) {
        // Subcommands share this formatter object, so labels set once here hold for the help of
        // every level.
        auto formatter = root_->get_formatter();
        for (const auto& [key, german] : std::vector<std::pair<std::string, std::string>>{{"Usage", "Aufruf"},
                                                                                          {"OPTIONS", "OPTIONEN"},
                                                                                          {"SUBCOMMAND", "BEFEHL"},
                                                                                          {"SUBCOMMANDS", "BEFEHLE"},
                                                                                          {"Positionals", "Argumente"},
                                                                                          {"REQUIRED", "ERFORDERLICH"},
                                                                                          {"INT", "ZAHL"},
                                                                                          {"UINT", "ZAHL"},
                                                                                          {"Needs", "Braucht"},
                                                                                          {"Excludes", "Schließt aus"}})
            formatter->label(key, german);
    }
    // Must precede the help flag and the completion option: an option takes over the defaults in
    // force when it is created, so an earlier one would miss this group name.
    root_->option_defaults()->group(tr("Options", "Optionen"));
    // New commands inherit their parent's group, which makes this the heading they are listed
    // under. addCommand() overrides it with an empty name to hide one.
    root_->group(tr("Subcommands", "Befehle"));
    root_->set_help_flag("-h,--help", tr("Print this help message and exit", "Diese Hilfe zeigen und beenden"));
    root_
        ->add_option_function<std::string>(
            completionOption, [](const std::string& shell) { throw CompletionRequested{shell}; },
            tr("Print the shell-completion script for bash, zsh or fish.",
               "Das Vervollständigungsskript für bash, zsh oder fish ausgeben."))
        ->check(valueChoice(completionShells()).impl().validator);
}

CommandLine::~CommandLine() = default;

// Call it before commands are added. For the words "cleanup --sizes", the top-level command
// cleanup is registered in full and its siblings only as outlines. A default command counts as
// named only if it is among the words.
void CommandLine::registerFor(const std::vector<std::string>& words) {
    auto has = [&](const std::string& word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    // Leaves fullCommands_ unset, so every command is registered in full; the completion script
    // needs the options of all of them.
    if (has(completionOption)) return;
    fullCommands_ = words;
    listsEveryCommand_ = has("help") || std::any_of(words.begin(), words.end(), isHelpWord);
}

// Without a word list, or when help is asked for, every command has to exist. Otherwise a
// top-level command that was not typed can be left out altogether.
bool CommandLine::registers(const std::string& name) const {
    if (!fullCommands_ || listsEveryCommand_) return true;
    return std::find(fullCommands_->begin(), fullCommands_->end(), name) != fullCommands_->end();
}

cli::App* CommandLine::addSubcommand(cli::App& parent, const std::string& name, const std::string& description) {
    // Below the root a command follows its parent, so everything under an outline is an outline
    // too. Only for direct children of the root do the typed words decide.
    bool outline = parent.outline_;
    if (&parent == rootCommand_.get() && fullCommands_)
        outline = std::find(fullCommands_->begin(), fullCommands_->end(), name) == fullCommands_->end();
    return parent.addSubcommand(name, description, outline);
}

cli::App* CommandLine::addCommand(cli::App& parent, const std::string& name, const std::string& description,
                                  std::function<void()> run, bool hidden) {
    cli::App* wrapper = addSubcommand(parent, name, description);
    CLI::App* command = wrapper->app_;
    if (hidden) command->group("");
    // Runs while parsing, so it merely remembers the action. execute() calls it after the parse,
    // when the checks have passed, and its exceptions cannot be mistaken for parser errors. The
    // action is copied, so a later execute() can choose it again.
    command->callback([this, run = std::move(run)] { chosenRun_ = run; });
    return wrapper;
}

cli::App* CommandLine::addGroup(cli::App& parent, const std::string& name, const std::string& description,
                                const std::string& defaultName) {
    cli::App* wrapper = addSubcommand(parent, name, description);
    CLI::App* group = wrapper->app_;
    // A group alone does nothing: the user, or the default set below, must name one of its
    // commands.
    group->require_subcommand(1);
    setDefault(*wrapper, defaultName);
    return wrapper;
}

// Only the name is stored and looked up when needed, so the default command may be registered
// later. A second call for the same parent replaces the first.
void CommandLine::setDefault(cli::App& parent, const std::string& defaultName) { defaults_[parent.app_] = defaultName; }

// A command can have several checks. execute() runs those of the root first and those of the
// chosen command last.
void CommandLine::addCheck(cli::App& command, std::function<void()> check) {
    checks_.emplace(command.app_, std::move(check));
}

// The option needs a long name, since withDashValues() rewrites its values as "--name=value".
// Outline commands have no parser option to register.
void CommandLine::acceptDashValues(cli::App& command, cli::Option& option) {
    if (!command.outline_ && option.option_) dashValueOptions_.emplace(command.app_, option.option_);
}

void CommandLine::showAsOne(cli::App& command, cli::Option& option) {
    if (command.outline_ || !option.option_) return;
    // The formatter handles the usage line; the option text below replaces the type and count
    // notes in the list of arguments.
    formatter_->shownAsOne.insert(option.option_);
    option.option_->option_text("TEXT");
}

// Lets certain options take values that begin with a dash. With such an option --arg, the words
// "--arg -x" become "--arg=-x", provided -x is not itself an option of this command or its
// parents; otherwise it stays a separate option.
std::vector<std::string> CommandLine::withDashValues(std::vector<std::string> words) const {
    if (dashValueOptions_.empty()) return words;
    const CLI::App* level = root_.get();
    std::size_t position = 0;
    while (position < words.size()) {
        // Follows the leading command names to find whose options apply. The first word that names
        // no subcommand ends the path, so these options are recognised only behind the full
        // command name.
        const CLI::App* next = subcommandNamed(level, words[position]);
        if (!next) break;
        level = next;
        ++position;
    }
    auto [first, last] = dashValueOptions_.equal_range(level);
    if (first == last) return words;
    auto isOption = [level](const std::string& word) {
        // Parents count too, so a known option of an enclosing level also ends the list of values.
        for (const CLI::App* app = level; app != nullptr; app = app->get_parent())
            if (app->get_option_no_throw(word) != nullptr) return true;
        return false;
    };
    // Each value of such an option becomes "--name=value"; a bare option name followed by no value stays,
    // so the parser still reports the missing value.
    std::vector<std::string> result(words.begin(), words.begin() + static_cast<long>(position));
    // The option now collecting values, or null. It stays set over several words, so "--arg a b"
    // becomes "--arg=a --arg=b".
    const CLI::Option* taking = nullptr;
    bool valuesGiven = false;
    // Puts back the bare name of an option that collected nothing. It must run before `taking`
    // changes and once more after the loop, or an option at the very end would vanish without an
    // error.
    auto close = [&] {
        if (taking && !valuesGiven) result.push_back("--" + taking->get_lnames().front());
        taking = nullptr;
    };
    for (; position < words.size(); ++position) {
        const std::string& word = words[position];
        if (word == "--") break;
        // Cuts off an attached value for the lookup. A word typed as "--arg=-x" is known by its
        // name but differs from it, so it starts no collecting and is passed on unchanged.
        std::string name = word.substr(0, word.find('='));
        if (text::startsWith(word, "-") && word != "-" && isOption(name)) {
            close();
            for (auto it = first; it != last && name == word; ++it)
                if (it->second->check_name(name)) taking = it->second;
            valuesGiven = false;
            if (!taking) result.push_back(word);
        } else if (taking) {
            result.push_back("--" + taking->get_lnames().front() + "=" + word);
            valuesGiven = true;
        } else {
            result.push_back(word);
        }
    }
    close();
    // The loop stops at a bare "--"; that word and everything after it are copied as typed.
    result.insert(result.end(), words.begin() + static_cast<long>(position), words.end());
    return result;
}

// Turns "help cleanup" into "cleanup --help", then puts in the default command wherever a level
// has one and the next word names none. With scan as the root's default, "-m brew" becomes "scan
// -m brew".
std::vector<std::string> CommandLine::withDefaults(std::vector<std::string> arguments) const {
    if (!arguments.empty() && arguments.front() == "help") {
        arguments.erase(arguments.begin());
        arguments.push_back("--help");
    }
    const CLI::App* level = root_.get();
    std::size_t position = 0;
    while (true) {
        auto found = defaults_.find(level);
        if (found != defaults_.end()) {
            const CLI::App* fallback = subcommandNamed(level, found->second);
            // No words left at this level means the default is wanted.
            bool namesNothing = position == arguments.size();
            if (!namesNothing) {
                const std::string& next = arguments[position];
                bool rootOnly = level == root_.get() && isRootOnlyOption(next);
                // An option belongs to the default command, except a help word, which asks for the
                // help of this level, and the options that work on the root alone.
                if (text::startsWith(next, "-"))
                    namesNothing = !isHelpWord(next) && !rootOnly;
                else
                    namesNothing = !subcommandNamed(level, next) && fallback && takesPositionals(fallback);
            }
            // Inserting at `position` lets the code below descend into the default like a typed
            // command, so a default that is a group gets its own default in the next round.
            if (namesNothing && fallback)
                arguments.insert(arguments.begin() + static_cast<long>(position), found->second);
        }
        if (position >= arguments.size()) break;
        const CLI::App* next = subcommandNamed(level, arguments[position]);
        if (!next) break;
        level = next;
        ++position;
    }
    return arguments;
}

// Follows the subcommands the parser has accepted, even when it stopped with an error, so help and
// usage lines belong to the level the user reached. Before anything is chosen this is the root.
CLI::App* CommandLine::deepestChosen() const {
    CLI::App* app = root_.get();
    while (true) {
        auto chosen = app->get_subcommands();
        if (chosen.empty()) return app;
        app = chosen.front();
    }
}

// Returns the first unknown word together with the level that lacks it, whose usage is then shown.
// The search ends without a finding at an option or at a command without subcommands, as the words
// from there on are options or arguments.
std::optional<std::pair<std::string, const CLI::App*>>
CommandLine::unknownCommand(const std::vector<std::string>& words) const {
    const CLI::App* level = root_.get();
    for (const auto& word : words) {
        if (subcommandsOf(level).empty() || text::startsWith(word, "-")) return std::nullopt;
        const CLI::App* next = subcommandNamed(level, word);
        if (!next) return std::make_pair(word, level);
        level = next;
    }
    return std::nullopt;
}

namespace {

// An error's message for a person: it may carry a manager's output or a typed ID, so every line loses its
// terminal control characters and invisible marks (bidirectional controls, zero-width and other format
// characters, separators, default ignorables); the line breaks stay.
std::string shownMessage(std::string_view message) {
    std::vector<std::string> lines;
    for (const auto& line : text::split(message, "\n")) lines.push_back(text::withoutInvisibleCharacters(line));
    return text::join(lines, "\n");
}

} // namespace

// `chosen` is needed when the error is found before parsing, as deepestChosen() cannot yet know
// the level.
int CommandLine::usageError(const std::string& message, const CLI::App* chosen) {
    const CLI::App* app = chosen ? chosen : deepestChosen();
    // Puts the parents' names in front, giving for example "brindlewick cleanup" for the usage
    // line and the hint to --help.
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    std::string usage;
    // make_usage belongs to CLI::Formatter and not to the base class the app returns, hence the
    // cast. With another kind of formatter the usage stays empty.
    if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app->get_formatter()))
        usage = formatter->make_usage(const_cast<CLI::App*>(app), path);
    if (!text::endsWith(usage, "\n")) usage += "\n";
    context_.errors() << "Error: " << shownMessage(message) << "\n"
                      << usage
                      << tr("See '" + path + " --help' for more information.", "Mehr dazu mit '" + path + " --help'.")
                      << "\n"
                      << std::flush;
    // Every usage error that execute() reports ends with this exit code, unlike the 1 of a command
    // that failed.
    return 64;
}

int CommandLine::execute(std::vector<std::string> arguments) {
    // Forgets the choice of an earlier call, so the test after parsing cannot pick up an old
    // action.
    chosenRun_ = nullptr;
    // The parser would name neither the option nor the shells it takes.
    if (!arguments.empty() && arguments.back() == completionOption)
        return usageError(tr(std::string(completionOption) + " needs the name of a shell: bash, zsh or fish.",
                             std::string(completionOption) + " braucht den Namen einer Shell: bash, zsh oder fish."));
    // Defaults come first: withDashValues() finds its options through the command path, which may
    // begin with an inserted default.
    std::vector<std::string> words = withDashValues(withDefaults(std::move(arguments)));
    // The parser would only say that a subcommand is required; the user needs to learn which word it did
    // not know.
    if (auto unknown = unknownCommand(words))
        return usageError(
            tr("Unknown command “" + unknown->first + "”.", "Unbekannter Befehl „" + unknown->first + "“."),
            unknown->second);
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        // The inner block deals only with how parsing ended. Errors from checks and commands go to
        // the outer handlers.
        try {
            root_->parse(reversed);
        } catch (const CompletionRequested& request) {
            context_.output() << completionScript(request.shell) << std::flush;
            return 0;
        } catch (const CLI::CallForHelp&) {
            // The footer has to be in place before help() builds the text below.
            cli::Access::writeLateFooter(*rootCommand_, deepestChosen());
            context_.output() << root_->help() << std::flush;
            return 0;
        } catch (const CLI::CallForAllHelp&) {
            cli::Access::writeLateFooter(*rootCommand_, deepestChosen());
            context_.output() << root_->help("", CLI::AppFormatMode::All) << std::flush;
            return 0;
        } catch (const CLI::CallForVersion& version) {
            context_.output() << version.what() << "\n" << std::flush;
            return 0;
        } catch (const CLI::ParseError& error) {
            // Must stay the last of the parser's handlers: the help and version requests derive
            // from ParseError too and would be reported as errors here.
            return usageError(parserMessage(error.what()));
        }
        if (!chosenRun_) return usageError(tr("A subcommand is required", "Ein Befehl ist erforderlich"));
        std::vector<const CLI::App*> chain;
        // Each parent is inserted at the front, so the chain runs from the root down and a group's
        // checks precede those of its command.
        for (const CLI::App* app = deepestChosen(); app; app = app->get_parent()) chain.insert(chain.begin(), app);
        for (const CLI::App* app : chain) {
            auto [first, last] = checks_.equal_range(app);
            for (auto it = first; it != last; ++it) it->second();
        }
        // Comes after all checks, so a call rejected by one of them never reaches this hook.
        if (beforeRun_) beforeRun_();
        chosenRun_();
        return 0;
    } catch (const ValidationError& error) {
        return usageError(error.what());
    } catch (const ExitCodeError& exit) {
        // Ends with the code the command chose and prints nothing more.
        return exit.code();
    } catch (const std::exception& error) {
        // After a stop request a failure is its consequence (a cancelled child, a cut-off answer), not news.
        if (context_.stopRequested()) return context_.stop->exitCode().value_or(1);
        // Kept as well as printed, in the same cleaned form. Usage errors and failures after a
        // stop request do not set it.
        failure_ = shownMessage(error.what());
        context_.errors() << "Error: " << *failure_ << "\n" << std::flush;
        return 1;
    }
}

// Describes the whole command tree without reference to a shell, then lets the writer for the
// chosen shell turn it into a script. It needs every command registered in full, which
// registerFor() ensures when the completion option is among the words.
std::string CommandLine::completionScript(const std::string& shell) const {
    CompletionTree tree;
    tree.program = root_->get_name();
    auto visibleOptions = [](const CLI::App* app) {
        std::vector<CompletionTree::Option> options;
        for (const CLI::Option* option : app->get_options()) {
            // Positionals have no name to complete, and an empty group marks a hidden option.
            if (option->get_positional() || option->get_group().empty()) continue;
            CompletionTree::Option entry;
            for (const auto& name : option->get_snames()) entry.names.push_back("-" + name);
            for (const auto& name : option->get_lnames()) entry.names.push_back("--" + name);
            // A flag expects no value (its type still has a size).
            entry.takesValue = option->get_expected_max() > 0;
            entry.choices = choicesOf(*const_cast<CLI::Option*>(option));
            entry.fileNames = namesFiles(*option);
            entry.help = option->get_description();
            options.push_back(std::move(entry));
        }
        return options;
    };
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto visit = [&](auto&& self, const CLI::App* app, const std::string& path) -> void {
        CompletionTree::Command command;
        command.path = path;
        command.options = visibleOptions(app);
        for (const CLI::Option* option : app->get_options())
            if (option->get_positional() && namesFiles(*option)) command.fileArguments = true;
        // Options of the default subcommand work on this level too (`brindlewick -m brew` runs scan).
        if (auto found = defaults_.find(app); found != defaults_.end())
            if (const CLI::App* fallback = subcommandNamed(app, found->second)) {
                for (auto& option : visibleOptions(fallback)) {
                    // Options are compared by their full list of names, so the help flag that both
                    // levels carry is listed once.
                    bool known = std::any_of(command.options.begin(), command.options.end(),
                                             [&](const auto& o) { return o.names == option.names; });
                    if (!known) command.options.push_back(std::move(option));
                }
            }
        // Remembered separately because `command` is moved into the tree before the children are
        // visited; each parent thus precedes its subcommands there.
        std::vector<const CLI::App*> children;
        for (const CLI::App* sub : subcommandsOf(app)) {
            if (sub->get_group().empty()) continue; // hidden
            command.subcommands.emplace_back(sub->get_name(), sub->get_description());
            children.push_back(sub);
        }
        tree.commands.push_back(std::move(command));
        // The root's path is empty, so first-level commands get no leading blank: "cleanup", and
        // below a group "group name".
        for (const CLI::App* sub : children)
            self(self, sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
    };
    visit(visit, root_.get(), "");
    if (shell == "zsh") return CompletionScripts::zsh(tree);
    if (shell == "fish") return CompletionScripts::fish(tree);
    // Only bash is left here, since the option's validator lets no other shell through.
    return CompletionScripts::bash(tree);
}

} // namespace brindlewick
