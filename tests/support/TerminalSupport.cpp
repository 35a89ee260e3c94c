/*
 * Starts a program as the child of a new pseudo-terminal, types scripted answers when their
 * questions show and collects the screen and the exit code. runProgramOnTerminal forks and
 * supplies a callback; readTerminalUntilExit holds the read loop, calls that callback after each
 * read and, once the loop ends, closes the master and reaps the child. Both share the growing
 * screen text, in which the callback looks for the next question.
 */
#include "TerminalSupport.hpp"
#include "BuildPaths.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PseudoTerminal.hpp"

namespace brindlewick::testing {

RunResult runBinaryOnTerminal(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::vector<TerminalReply>& replies) {
    return runProgramOnTerminal(BRINDLEWICK_BINARY, arguments, environment, replies);
}

RunResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<TerminalReply>& replies) {
    // Everything the child needs is built before the fork: after it, the child only calls execve.
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers go into the strings' own buffers, so argvStrings has to be complete first:
    // growth would move the strings and leave argv dangling.
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : environment) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    struct winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    RunResult result;
    std::size_t next = 0;
    std::size_t searchFrom = 0;
    result.exitCode = readTerminalUntilExit(master, pid, result.out, [&](const std::string& shown) {
        // With all replies typed, reading goes on so that the rest of the output is collected.
        if (next == replies.size()) return true;
        // Searching from the end of the last question lets the same question come twice: with "Go?
        // " found at 0, searchFrom becomes 4 and the next reply waits for another "Go? " after
        // that.
        std::size_t at = shown.find(replies[next].question, searchFrom);
        if (at == std::string::npos) return true;
        if (replies[next].before) replies[next].before();
        std::string line = replies[next].answer + "\n";
        if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        searchFrom = at + replies[next].question.size();
        ++next;
        return true;
    });
    return result;
}

int readTerminalUntilExit(int master, pid_t pid, std::string& shown,
                          const std::function<bool(const std::string&)>& read) {
    char buffer[4096];
    // The deadline of every run in a test; waitForExit below ends the child's session group past it and fails.
    auto end = std::chrono::steady_clock::now() + runDeadline;
    while (true) {
        struct pollfd descriptor{master, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) break; // EIO once the child and its descendants closed the terminal
        shown.append(buffer, static_cast<std::size_t>(count));
        if (!read(shown)) break;
    }
    ::close(master);
    auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
    // Whole seconds are cut off, so 400 ms left would become 0; at least one second gives a child
    // that just closed the terminal time to exit.
    return waitForExit(pid, std::max(left, std::chrono::seconds(1)));
}

} // namespace brindlewick::testing
