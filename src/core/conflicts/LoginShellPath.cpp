#include "core/conflicts/LoginShellPath.hpp"

#include <unistd.h>

#include "core/Context.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/HomePaths.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::LoginShellPath {

namespace {

std::string loginName(const Context& context) {
    if (auto record = userRecord(::getuid()); record && !record->name.empty()) return record->name;
    return context.environment.get("USER").value_or("");
}

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

std::vector<std::string> environmentFallback(const Request& request) {
    return text::split(request.environmentPath.value_or(""), ":");
}

// The argument vector of the shell run; nothing when a value cannot be passed on unchanged (a shell path
// that is not absolute, a home folder or user name with control characters …).
std::optional<CommandArguments> shellArguments(const Request& request) {
    try {
        Operand shell = Operand::path(request.shell);
        CommandArguments arguments{"-i"};
        arguments.add(Option("HOME="), Operand::path(request.home));
        if (request.user.empty()) {
            arguments.add("USER=").add("LOGNAME=");
        } else {
            Operand user = Operand::name(request.user);
            arguments.add(Option("USER="), user).add(Option("LOGNAME="), user);
        }
        arguments.add(Option("SHELL="), shell).add("TERM=xterm-256color").add(shell).add("-l").add("-i").add("-c");
        if (text::endsWith(request.shell, "/fish"))
            arguments.add("printf '__BRINDLEWICK_PATH__%s' (string join : $PATH)");
        else
            arguments.add("printf '__BRINDLEWICK_PATH__%s' \"$PATH\"");
        return arguments;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

Request request(const Context& context) {
    Request request;
    request.env = context.tools.env;
    request.shell = context.environment.nonEmpty("SHELL").value_or("/bin/zsh");
    request.home = context.homeDirectory.string();
    request.user = loginName(context);
    request.environmentPath = context.environment.get("PATH");
    return request;
}

std::optional<std::vector<std::string>> parse(std::string_view output) {
    std::string_view mark = marker;
    auto at = output.rfind(mark);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = output.substr(at + mark.size());
    while (!rest.empty() && isLineBreak(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isLineBreak(rest.back())) rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    return text::split(rest, ":");
}

Result read(const ProcessRunner& runner, const Request& request) {
    Result result{request.shell, {}, "environment"};
    if (auto arguments = shellArguments(request)) {
        std::set<std::int32_t> anyExit;
        for (std::int32_t code = 0; code <= 255; ++code) anyExit.insert(code);
        try {
            // Detached from the terminal: an interactive zsh or bash in a process group of its own on the
            // controlling terminal is stopped by job control when it takes the terminal.
            ProcessRunner detached = runner;
            detached.detachFromTerminal = true;
            // A background job of a start-up file keeps the output open long after the shell has ended.
            detached.leaveDescendants = true;
            auto run = detached.run(request.env, *arguments, ProcessRunner::Duration(15), anyExit);
            if (auto path = parse(run.stdoutString())) {
                result.path = std::move(*path);
                result.source = "loginShell";
                return result;
            }
        } catch (const std::exception&) {
            // Not started, stopped after the limit, ended by a signal: the fallback below.
        }
    }
    result.path = environmentFallback(request);
    return result;
}

} // namespace brindlewick::LoginShellPath
