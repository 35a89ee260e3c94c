// The shell-completion scripts as a user installs them: printed by the binary, then sourced by a real bash
// that is asked to complete the way bash's programmable completion asks.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

struct Completion {
    TempDir dir;
    fs::path script;

    Completion() {
        RunResult printed = runBinary({"--generate-completion-script", "bash"}, isolatedEnvironment(dir));
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        script = dir.write("brindlewick.bash", printed.out);
    }

    // What bash offers for the words typed so far; the last word is the one being completed.
    std::vector<std::string> complete(const std::vector<std::string>& words) const {
        std::string assignment = "COMP_WORDS=(";
        for (const auto& word : words) assignment += " " + shellQuote(word);
        assignment += " ); COMP_CWORD=" + std::to_string(words.size() - 1) + "; ";
        ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
        auto result = runner.run("/bin/bash",
                                 {"--norc", "--noprofile", "-c",
                                  "source " + shellQuote(script.string()) + "; " + assignment +
                                      "_brindlewick; printf '%s\\n' \"${COMPREPLY[@]}\""},
                                 std::nullopt, {0});
        return text::split(result.stdoutString(), "\n", true);
    }
};

std::vector<std::string> managerIDsStartingWith(const std::string& prefix) {
    std::vector<std::string> ids;
    for (ManagerKind kind : ManagerKinds::allCases())
        if (ManagerKinds::rawValue(kind).starts_with(prefix)) ids.push_back(ManagerKinds::rawValue(kind));
    return ids;
}

using Words = std::vector<std::string>;

} // namespace

TEST(CompletionScripts, BashCompletesSubcommandsOptionsAndManagerIDs) {
    Completion bash;
    EXPECT_EQ(bash.complete({"brindlewick", "sc"}), Words{"scan"});
    // The hidden password helper is no offer.
    EXPECT_EQ(bash.complete({"brindlewick", "as"}), Words{});
    EXPECT_EQ(bash.complete({"brindlewick", "autou"}), Words{"autoupdate"});
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "-m", "c"}), managerIDsStartingWith("c"));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--manager", ""}).size(), 33u);
    // The root takes the options of its default command.
    EXPECT_EQ(bash.complete({"brindlewick", "-m", "b"}), managerIDsStartingWith("b"));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--sort", ""}), (Words{"manager", "name", "installed"}));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--sk"}), Words{"--skip-outdated"});
    // The hidden completion option stays out.
    EXPECT_EQ(bash.complete({"brindlewick", "--gen"}), Words{});
}

TEST(CompletionScripts, EveryShellGetsItsScriptAndOthersAreAUsageError) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    const std::pair<std::string, std::string> shells[] = {
        {"bash", "complete -F _brindlewick brindlewick\n"},
        {"zsh", "#compdef brindlewick\n"},
        {"fish", "complete -c brindlewick -n '__brindlewick_at \\'scan\\'' -s 'm' -l 'manager' -r -a '" +
                     text::join(managerIDsStartingWith(""), " ") + "'"},
    };
    for (const auto& [shell, line] : shells) {
        SCOPED_TRACE(shell);
        RunResult result = runBinary({"--generate-completion-script", shell}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("askpass"), std::string::npos);
        EXPECT_EQ(result.out.find("generate-completion-script"), std::string::npos);
    }
    RunResult other = runBinary({"--generate-completion-script", "tcsh"}, environment);
    EXPECT_EQ(other.exitCode, 64);
    EXPECT_NE(other.err.find("--generate-completion-script"), std::string::npos) << other.err;
}
