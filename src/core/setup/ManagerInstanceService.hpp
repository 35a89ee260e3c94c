#pragma once
// Every installation of Python, Ruby, Node and Homebrew on this Mac: find() looks at a fixed list of places
// (Homebrew's two prefixes, the Python installer's framework, pyenv, rbenv, asdf, chruby, nvm, fnm, Volta
// and the system's own) without running anything; report() asks each installation's own program for its
// version and packages, all at the same time, and marks the one that comes first on the search path.
//
// `root` is put in front of every absolute path whenever the disk is consulted or a program is started from
// such a path, so a whole Mac can be imitated in a folder; paths in candidates and in the report never carry
// it. The command passes an empty root.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/process/ExecutableLocator.hpp"
#include "models/ManagerInstances.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class ProcessRunner;

class ManagerInstanceService {
  public:
    struct Candidate {
        // pip, gem, npm or brew.
        ManagerKind manager = ManagerKind::pip;
        // As found, without root, links not resolved.
        std::string path;
        std::string source;
        bool operator==(const Candidate&) const = default;
    };
    // Over all three fields (the manager by its id).
    struct CandidateHash {
        std::size_t operator()(const Candidate& candidate) const noexcept;
    };

    // The source of every installation inside /Library/Frameworks/Python.framework.
    static const std::string pythonInstallerLabel;

    // `home` without a trailing slash; `now` dates the report.
    ManagerInstanceService(
        ExecutableLocator locator, std::string root, std::string home,
        std::function<Date()> now = [] { return std::chrono::system_clock::now(); });

    // Reads the disk only; never fails, never runs a program. The same tree gives the same list: all
    // Pythons, then Rubies, then Nodes, then Homebrews, each in the order of the search table, version
    // folders newest first. The first way to a file wins; a second way to the same file adds nothing.
    std::vector<Candidate> find() const;

    // The candidates of the given managers (all when absent), inspected at the same time and listed in the
    // order of find(). Never fails: an installation that cannot be asked carries its error.
    ManagerInstances report(const std::optional<std::set<ManagerKind>>& managers) const;

    // The visible entries (names not beginning with ".") of a folder; 0 when it cannot be listed.
    static std::int64_t countEntries(const std::filesystem::path& folder);
    // The packages of a node_modules folder: every visible entry counts 1, a scope folder ("@…") the
    // visible entries inside it; 0 when it cannot be listed.
    static std::int64_t countNodeModules(const std::filesystem::path& folder);

    // The interpreter named by the "#!" line of a pip3 script, with its links resolved; nothing for a file
    // that is not such a script or whose first word is not an absolute path.
    static std::optional<std::string> pythonBehindPip(const std::filesystem::path& pip);
    // The candidate's own program asked for its version and packages (brew and node with --version, Python
    // and Ruby with a three-line script). A failed run leaves the error and no version, folder or count.
    ManagerInstances::Instance inspect(const Candidate& candidate, const ProcessRunner& runner) const;
    // Version, packages folder and count from three output lines; fewer lines change nothing, a third line
    // that is not a whole number leaves the count absent.
    static void apply(const std::string& output, ManagerInstances::Instance& instance);
    // The global folder npm is configured with (`npm prefix --global`) becomes the packages folder of the
    // active Node; nothing changes when npm is missing, fails or prints nothing.
    void useConfiguredNpmPrefix(ManagerInstances::Instance& instance, const ProcessRunner& runner) const;

  private:
    // The program behind each manager on the search path, links resolved.
    std::map<ManagerKind, std::string> activePaths() const;

    ExecutableLocator locator_;
    std::string root_;
    std::string home_;
    std::function<Date()> now_;
};

} // namespace brindlewick
