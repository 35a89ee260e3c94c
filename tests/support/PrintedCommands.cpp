#include "PrintedCommands.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::testing {

namespace {

constexpr const char* toolWord = "brindlewick ";

bool startsCommand(const std::string& line, std::size_t at) {
    if (at > 0) {
        char before = line[at - 1];
        if (before != ' ' && before != ':' && before != '(' && before != '`' && before != '\t') return false;
    }
    std::size_t next = at + std::string(toolWord).size();
    return next < line.size() && ((line[next] >= 'a' && line[next] <= 'z') || line[next] == '-');
}

} // namespace

std::vector<std::string> printedCommands(const std::string& output) {
    std::vector<std::string> commands;
    for (const auto& line : text::splitLines(output)) {
        // The parser's usage line describes the command's shape ("brindlewick audit [OPTIONS]").
        if (text::startsWith(line, "Usage: ") || text::startsWith(line, "Aufruf: ")) continue;
        // "$ brindlewick …" shows a command line that ran (or was cut off), as it ran: a record, not advice.
        std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 2, "$ ") == 0) continue;
        for (std::size_t at = line.find(toolWord); at != std::string::npos; at = line.find(toolWord, at + 1)) {
            if (!startsCommand(line, at)) continue;
            bool quoted = at > 0 && line[at - 1] == '`';
            // Unquoted, a command ends with its line or where the line goes on with a separator of its own
            // ("Continue: brindlewick resume · forget: brindlewick resume --discard").
            std::size_t end = quoted ? line.find('`', at) : std::min(line.find(" · ", at), line.find(" – ", at));
            std::string command = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!command.empty() && command.back() == ' ') command.pop_back();
            // A full stop at the end of the line ends the sentence the command stands in, a closing bracket
            // the remark it stands in ("(undo: brindlewick conflicts undo)").
            if (!quoted && !command.empty() && command.back() == '.') command.pop_back();
            if (!quoted && !command.empty() && command.back() == ')' &&
                std::count(command.begin(), command.end(), '(') < std::count(command.begin(), command.end(), ')'))
                command.pop_back();
            // A template with placeholders ("brindlewick adopt <app-id>") says how such a command looks.
            bool placeholder = text::contains(command, "[OPTIONS]") || text::contains(command, "[OPTIONEN]") ||
                               (text::contains(command, "<") && text::contains(command, ">"));
            // "Another action is running: brindlewick … (process 123)" names the action that holds the lock.
            bool running = text::contains(command, " (process ") || text::contains(command, " (Prozess ");
            if (!placeholder && !running) commands.push_back(command);
        }
    }
    return commands;
}

bool offersCommands(const std::vector<std::string>& arguments) {
    static const std::vector<std::string> describing = {
        "--help", "-h", "help", "guide", "--json", "--generate-completion-script", "--version"};
    return std::none_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return std::find(describing.begin(), describing.end(), argument) != describing.end();
    });
}

std::optional<std::string> whyPrintedCommandFails(const std::string& commandLine,
                                                  const std::map<std::string, std::string>& environment) {
    RunResult syntax = runProgram("/bin/sh", {"-n", "-c", commandLine}, environment);
    if (syntax.exitCode != 0) return "sh: " + syntax.err;
    std::vector<std::string> words = pastedArguments(commandLine, environment);
    TempDir dir;
    TestContext test(dir);
    int exitCode = 1;
    {
        CommandLine commandLine(test.context, Brindlewick::commandName, Brindlewick::abstract());
        Brindlewick::configure(commandLine, words);
        // Parsed and checked, never run: the step before the run ends it with 0.
        commandLine.beforeRun([] { throw ExitCodeError(0); });
        exitCode = commandLine.execute(words);
    }
    if (exitCode == 0) return std::nullopt;
    return "exit code " + std::to_string(exitCode) + ": " + test.err.str();
}

void expectPrintedCommandsParse(const std::vector<std::string>& arguments, const std::string& output,
                                const std::map<std::string, std::string>& environment) {
    if (!offersCommands(arguments)) return;
    for (const auto& command : printedCommands(output)) {
        // The test driver's own plan-file command, as its runs are recorded (and shown by the tool's history
        // afterwards), is no command of the tool.
        if (text::startsWith(command, "brindlewick update --plan ")) continue;
        if (auto failure = whyPrintedCommandFails(command, environment))
            ADD_FAILURE() << "brindlewick " << text::join(arguments, " ") << " printed “" << command
                          << "”, which fails as typed: " << *failure;
    }
}

} // namespace brindlewick::testing
