#pragma once
// Real git for fixtures: repositories, clones and worktrees made by /usr/bin/git with an environment of
// their own (no global or system configuration, a fixed author), so that the readers of .git folders are
// checked against what git itself wrote and says.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::testing {

struct Git {
    explicit Git(const TempDir& dir)
        : runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                    {"HOME", (dir / "git-home").string()},
                                                    {"GIT_CONFIG_NOSYSTEM", "1"},
                                                    {"GIT_AUTHOR_NAME", "Test"},
                                                    {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
                                                    {"GIT_COMMITTER_NAME", "Test"},
                                                    {"GIT_COMMITTER_EMAIL", "test@example.invalid"}},
                 ProcessRunner::Duration(60)) {
        std::filesystem::create_directories(dir / "git-home");
    }

    // Runs git in `folder` and returns its standard output without the final line break.
    std::string operator()(const std::filesystem::path& folder, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", folder.string()});
        return text::trimmed(runner.run("/usr/bin/git", CommandArgumentsForTests::from(arguments)).stdoutString());
    }

    // A repository with one commit on branch main.
    void makeRepository(const std::filesystem::path& folder, const std::string& file = "README") const {
        std::filesystem::create_directories(folder);
        (*this)(folder, {"init", "-q", "-b", "main"});
        std::ofstream(folder / file) << "content\n";
        (*this)(folder, {"add", "."});
        (*this)(folder, {"commit", "-q", "-m", "first"});
    }

    ProcessRunner runner;
};

} // namespace brindlewick::testing
