#pragma once
// Running the built binary on a pseudo-terminal, for the paths a program takes only when a person sits at
// the terminal (confirmation questions, the spinner).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace brindlewick::testing {

// One question and the line typed once it shows (the line break is added).
struct TerminalReply {
    std::string question;
    std::string answer;
    // Runs after the question showed and before the answer is typed (a test waits for a condition there).
    std::function<void()> before = {};
};

// Runs the binary with exactly the given environment on a fresh pseudo-terminal (80×24, line mode with
// echo), which is its controlling terminal and all three standard streams. The replies are typed in order,
// each once its question appeared on the screen after the previous reply. `out` holds everything the
// terminal showed (standard output, standard error, the prompts and the echoed answers); `err` is empty.
// A child that shows nothing for 30 seconds is killed, so a question that never comes fails the test
// instead of hanging it.
RunResult runBinaryOnTerminal(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::vector<TerminalReply>& replies);
// The same for another program of the build (the test driver).
RunResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<TerminalReply>& replies);

} // namespace brindlewick::testing
