#include "cli/CommandLine.hpp"

#include <ostream>

#include <algorithm>

#include "cli/CLIError.hpp"
#include "cli/CompletionScripts.hpp"
#include "core/Context.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

constexpr const char* completionOption = "--generate-completion-script";
constexpr const char* choiceValidatorName = "choice";

// Thrown by the completion option while parsing, before the parser asks for a subcommand (as help and
// --version do); execute() prints the script.
struct CompletionRequested {
    std::string shell;
};

bool isHelpWord(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

// Root options that work without a subcommand, so no default subcommand is put in front of them.
bool isRootOnlyOption(const std::string& argument) {
    return argument == "--version" || argument == completionOption;
}

std::vector<const CLI::App*> subcommandsOf(const CLI::App* app) {
    return app->get_subcommands([](const CLI::App*) { return true; });
}

const CLI::App* subcommandNamed(const CLI::App* app, const std::string& name) {
    for (const CLI::App* sub : subcommandsOf(app))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

bool takesPositionals(const CLI::App* app) {
    return !app->get_options([](const CLI::Option* option) { return option->get_positional(); }).empty();
}

} // namespace

CLI::Validator valueChoice(std::vector<std::string> values) {
    std::string listed = "{" + text::join(values, ",") + "}";
    return CLI::Validator(
        [values, listed](std::string& input) -> std::string {
            if (std::find(values.begin(), values.end(), input) != values.end()) return {};
            return input + " not in " + listed;
        },
        listed, choiceValidatorName);
}

std::vector<std::string> valueChoices(CLI::Option& option) {
    try {
        std::string listed = option.get_validator(choiceValidatorName)->get_description();
        if (listed.size() < 2) return {};
        return text::split(std::string_view(listed).substr(1, listed.size() - 2), ",", true);
    } catch (const CLI::OptionNotFound&) {
        return {};
    }
}

CommandLine::CommandLine(Context& context, const std::string& name, const std::string& description)
    : context_(context), root_(std::make_unique<CLI::App>(description, name)) {
    root_->require_subcommand(1);
    // Hidden, so the parser would not name it in its own errors; the callback names it.
    root_
        ->add_option_function<std::string>(
            completionOption,
            [](const std::string& shell) {
                if (shell != "bash" && shell != "zsh" && shell != "fish")
                    throw CLI::ValidationError(completionOption, shell + " not in {bash,zsh,fish}");
                throw CompletionRequested{shell};
            },
            "Print the shell-completion script for bash, zsh or fish.")
        ->group("");
}

CommandLine::~CommandLine() = default;

CLI::App* CommandLine::addCommand(CLI::App& parent, const std::string& name, const std::string& description,
                                  std::function<void()> run, bool hidden) {
    CLI::App* command = parent.add_subcommand(name, description);
    if (hidden) command->group("");
    command->callback([this, run = std::move(run)] { chosenRun_ = run; });
    return command;
}

CLI::App* CommandLine::addGroup(CLI::App& parent, const std::string& name, const std::string& description,
                                const std::string& defaultName) {
    CLI::App* group = parent.add_subcommand(name, description);
    group->require_subcommand(1);
    setDefault(*group, defaultName);
    return group;
}

void CommandLine::setDefault(CLI::App& parent, const std::string& defaultName) {
    defaults_[&parent] = defaultName;
}

void CommandLine::addCheck(CLI::App& command, std::function<void()> check) {
    checks_.emplace(&command, std::move(check));
}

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
            bool namesNothing = position == arguments.size();
            if (!namesNothing) {
                const std::string& next = arguments[position];
                bool rootOnly = level == root_.get() && isRootOnlyOption(next);
                if (text::startsWith(next, "-"))
                    namesNothing = !isHelpWord(next) && !rootOnly;
                else
                    namesNothing = !subcommandNamed(level, next) && fallback && takesPositionals(fallback);
            }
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

CLI::App* CommandLine::deepestChosen() const {
    CLI::App* app = root_.get();
    while (true) {
        auto chosen = app->get_subcommands();
        if (chosen.empty()) return app;
        app = chosen.front();
    }
}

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

int CommandLine::usageError(const std::string& message, const CLI::App* chosen) {
    const CLI::App* app = chosen ? chosen : deepestChosen();
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    std::string usage;
    if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app->get_formatter()))
        usage = formatter->make_usage(const_cast<CLI::App*>(app), path);
    if (!text::endsWith(usage, "\n")) usage += "\n";
    context_.errors() << "Error: " << message << "\n"
                      << usage << "See '" << path << " --help' for more information.\n"
                      << std::flush;
    return 64;
}

int CommandLine::execute(std::vector<std::string> arguments) {
    chosenRun_ = nullptr;
    std::vector<std::string> words = withDefaults(std::move(arguments));
    // The parser would only say that a subcommand is required; the user needs to learn which word it did
    // not know.
    if (auto unknown = unknownCommand(words))
        return usageError(tr("Unknown command “" + unknown->first + "”.", "Unbekannter Befehl „" + unknown->first + "“."),
                          unknown->second);
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        try {
            root_->parse(reversed);
        } catch (const CompletionRequested& request) {
            context_.output() << completionScript(request.shell) << std::flush;
            return 0;
        } catch (const CLI::CallForHelp&) {
            context_.output() << root_->help() << std::flush;
            return 0;
        } catch (const CLI::CallForAllHelp&) {
            context_.output() << root_->help("", CLI::AppFormatMode::All) << std::flush;
            return 0;
        } catch (const CLI::CallForVersion& version) {
            context_.output() << version.what() << "\n" << std::flush;
            return 0;
        } catch (const CLI::ParseError& error) {
            return usageError(error.what());
        }
        if (!chosenRun_) return usageError("A subcommand is required");
        std::vector<const CLI::App*> chain;
        for (const CLI::App* app = deepestChosen(); app; app = app->get_parent())
            chain.insert(chain.begin(), app);
        for (const CLI::App* app : chain) {
            auto [first, last] = checks_.equal_range(app);
            for (auto it = first; it != last; ++it)
                it->second();
        }
        chosenRun_();
        return 0;
    } catch (const ValidationError& error) {
        return usageError(error.what());
    } catch (const ExitCodeError& exit) {
        return exit.code();
    } catch (const std::exception& error) {
        // After a stop request a failure is its consequence (a cancelled child, a cut-off answer), not news.
        if (context_.stopRequested()) return context_.stop->exitCode().value_or(1);
        context_.errors() << "Error: " << error.what() << "\n" << std::flush;
        return 1;
    }
}

std::string CommandLine::completionScript(const std::string& shell) const {
    CompletionTree tree;
    tree.program = root_->get_name();
    auto visibleOptions = [](const CLI::App* app) {
        std::vector<CompletionTree::Option> options;
        for (const CLI::Option* option : app->get_options()) {
            if (option->get_positional() || option->get_group().empty()) continue;
            CompletionTree::Option entry;
            for (const auto& name : option->get_snames()) entry.names.push_back("-" + name);
            for (const auto& name : option->get_lnames()) entry.names.push_back("--" + name);
            entry.takesValue = option->get_type_size_max() > 0;
            entry.choices = valueChoices(*const_cast<CLI::Option*>(option));
            entry.help = option->get_description();
            options.push_back(std::move(entry));
        }
        return options;
    };
    auto visit = [&](auto&& self, const CLI::App* app, const std::string& path) -> void {
        CompletionTree::Command command;
        command.path = path;
        command.options = visibleOptions(app);
        // Options of the default subcommand work on this level too (`brindlewick -m brew` runs scan).
        if (auto found = defaults_.find(app); found != defaults_.end())
            if (const CLI::App* fallback = subcommandNamed(app, found->second)) {
                for (auto& option : visibleOptions(fallback)) {
                    bool known = std::any_of(command.options.begin(), command.options.end(),
                                             [&](const auto& o) { return o.names == option.names; });
                    if (!known) command.options.push_back(std::move(option));
                }
            }
        std::vector<const CLI::App*> children;
        for (const CLI::App* sub : subcommandsOf(app)) {
            if (sub->get_group().empty()) continue; // hidden
            command.subcommands.emplace_back(sub->get_name(), sub->get_description());
            children.push_back(sub);
        }
        tree.commands.push_back(std::move(command));
        for (const CLI::App* sub : children) self(self, sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
    };
    visit(visit, root_.get(), "");
    if (shell == "zsh") return CompletionScripts::zsh(tree);
    if (shell == "fish") return CompletionScripts::fish(tree);
    return CompletionScripts::bash(tree);
}

} // namespace brindlewick
