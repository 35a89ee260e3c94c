#include "cli/CommandLine.hpp"

#include <ostream>

#include "cli/CLIError.hpp"
#include "core/Context.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

CommandLine::CommandLine(Context& context, const std::string& name, const std::string& description)
    : context_(context), root_(std::make_unique<CLI::App>(description, name)) {
    root_->require_subcommand(1);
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

static bool isHelpWord(const std::string& argument) {
    return argument == "-h" || argument == "--help";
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
            bool namesNothing = position == arguments.size();
            if (!namesNothing) {
                const std::string& next = arguments[position];
                bool rootOnly = level == root_.get() && next == "--version";
                namesNothing = text::startsWith(next, "-") && !isHelpWord(next) && !rootOnly;
            }
            bool registered = false;
            for (const CLI::App* sub : level->get_subcommands([](const CLI::App*) { return true; }))
                if (sub->get_name() == found->second) registered = true;
            if (namesNothing && registered)
                arguments.insert(arguments.begin() + static_cast<long>(position), found->second);
        }
        if (position >= arguments.size()) break;
        const CLI::App* next = nullptr;
        for (const CLI::App* sub : level->get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == arguments[position]) next = sub;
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

int CommandLine::usageError(const std::string& message) {
    CLI::App* app = deepestChosen();
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    std::string usage;
    if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app->get_formatter()))
        usage = formatter->make_usage(app, path);
    if (!text::endsWith(usage, "\n")) usage += "\n";
    context_.errors() << "Error: " << message << "\n"
                      << usage << "See '" << path << " --help' for more information.\n"
                      << std::flush;
    return 64;
}

int CommandLine::execute(std::vector<std::string> arguments) {
    chosenRun_ = nullptr;
    std::vector<std::string> words = withDefaults(std::move(arguments));
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        try {
            root_->parse(reversed);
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
        context_.errors() << "Error: " << error.what() << "\n" << std::flush;
        return 1;
    }
}

} // namespace brindlewick
