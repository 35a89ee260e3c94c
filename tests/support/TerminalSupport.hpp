#pragma once
// Running the built binary on a pseudo-terminal, for the paths a program takes only when a person sits at
// the terminal (confirmation questions, the spinner).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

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
// A child still running at the deadline of every run in a test is killed with its session, so a question
// that never comes fails the test instead of hanging it.
RunResult runBinaryOnTerminal(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::vector<TerminalReply>& replies);
// Reads what the terminal `master` shows until the child closes it or the deadline of every run in a test
// passes, appending to `shown` and handing it to `read` after each read (which may type into `master`; false
// stops reading). Then closes `master` and waits for the child `pid`, the leader of a session of its own,
// which is ended with its group past the deadline. Returns its exit code as waitForExit gives it.
int readTerminalUntilExit(int master, pid_t pid, std::string& shown,
                          const std::function<bool(const std::string&)>& read);
// The same for another program of the build (the test driver).
RunResult runProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<TerminalReply>& replies);

} // namespace brindlewick::testing
