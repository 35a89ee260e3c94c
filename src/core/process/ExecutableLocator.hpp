#pragma once
// Where the tool looks for the managers' programs, and the environment every child process gets.
//
// The search path is the caller's PATH (absolute entries only) followed by the managers' well-known install
// folders, with Homebrew's Ruby folders placed just before the first /usr/bin so that Homebrew's Ruby wins
// over the system's, but not over anything the user's own PATH put first.
#include <filesystem>
#include <map>
#include <optional>
#include "core/SystemFolders.hpp"
#include "core/util/Stop.hpp"
#include <string>
#include <vector>

namespace brindlewick {

class Environment;
struct Context;

// A regular file (links followed, as a search along PATH follows them) that the current user may execute;
// false for anything else: a folder (its execute bits mean "may be entered"), a link to nothing, a FIFO or
// device, a file without an execute bit for us, a path that cannot be examined. Every check for "an executable
// file" goes through here: the locator's search, a bin folder's commands, a package's programs.
bool isExecutableFile(const std::filesystem::path& path);

namespace HomebrewRuby {
// Homebrew's Ruby folders, Apple silicon first.
const std::vector<std::string>& binDirectories();
} // namespace HomebrewRuby

class ExecutableLocator {
  public:
    // Builds the locator from an environment with the default fixed folders. The home folder is HOME when
    // the variable is present (even empty), else `fallbackHome` (the system's idea of the user's home).
    ExecutableLocator(const std::map<std::string, std::string>& environment, const std::string& fallbackHome);
    // The same with an explicit list of fixed folders (tests pass folders of their own, or none).
    ExecutableLocator(const std::map<std::string, std::string>& environment,
                      const std::vector<std::string>& fixedFolders);
    // From the context: its environment and its fixed search folders.
    static ExecutableLocator fromContext(const Context& context);

    // Absolute folders in search order. Relative and empty PATH entries are never included: a program in
    // the current folder must not be picked up, least of all for a command that later runs as root.
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // The environment the locator was built from, unchanged.
    const std::map<std::string, std::string>& baseEnvironment() const { return baseEnvironment_; }

    // The first executable file called `name` along searchPaths (symbolic links not resolved), or nothing.
    // Tested anew on each call.
    std::optional<std::filesystem::path> locate(const std::string& name) const;

    // The base environment with PATH set to the search path and the managers' notices, analytics, colours
    // and prompts switched off. LC_ALL is kept when the base has it, else "en_US.UTF-8".
    std::map<std::string, std::string> childEnvironment() const;

    // The stop of the whole run (the context's, when built from one): the process runners built from this
    // locator end their children when it triggers.
    StopToken runStop() const { return runStop_; }
    void setRunStop(StopToken stop) { runStop_ = std::move(stop); }

  private:
    void build(const std::vector<std::string>& fixedFolders);
    std::vector<std::string> searchPaths_;
    std::map<std::string, std::string> baseEnvironment_;
    StopToken runStop_;
};

} // namespace brindlewick
