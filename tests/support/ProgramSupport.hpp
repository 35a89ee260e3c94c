#pragma once
// More helpers of the tests: running other programs of the build (the test driver) and asking an adapter
// what the planner asks it. Their bodies are in ProgramSupport.cpp, compiled once for the many test files that
// include this header.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PrintedCommands.hpp"
#include "TestSupport.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::testing {

// As runBinary, for another program of the build.
RunResult runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, const std::string& stdinText = "",
                     std::chrono::seconds deadline = runDeadline);
// A shell line run by /bin/sh with exactly `environment` (nothing inherited), as runProgram runs a program:
// within the deadline, its process group killed past it.
RunResult runShell(const std::string& line, const std::map<std::string, std::string>& environment,
                   std::chrono::seconds deadline = runDeadline);
// Where a test finds the machine's own programs (python3, tar, go …): Homebrew's folders on a Mac and the system's,
// never the process's PATH, whose shims (pyenv's, for one) would read the real home folder.
inline constexpr const char* systemProgramPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";

// Runs the tool through the test driver with its search for programs confined to the environment's PATH
// (BRINDLEWICK_TEST_PATH_ONLY). The tool adds the managers' install folders (/usr/bin, /opt/homebrew/bin …) to
// any PATH, so a command that asks every manager (`check`, a scan without -m) run as the user runs it would
// start this machine's own managers, whose answers (and waits on an index out of reach) are no test's.
RunResult runConfined(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment,
                      std::chrono::seconds deadline = runDeadline);
// Starts the program without waiting for it: standard input and output are the null device. Returns its
// process ID; the caller waits for it (waitForExit).
int startProgram(const fs::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);

// The install arguments of a packfile entry as the planner asks for them, through the adapter interface.
// The entry's name is `name` when given, else the identifier.
std::vector<std::string> installArgumentsOf(const PackageManagerAdapter& adapter, const std::string& identifier,
                                            const std::optional<std::string>& version, bool exactVersion,
                                            const std::optional<std::string>& spec = std::nullopt,
                                            const std::optional<std::string>& name = std::nullopt);

// Allocated bytes of the regular files below the folder, as `du -a` lists them (the disk measurements' yardstick).
// du is the one on PATH, asked with POSIX options only (`-k`: BSD du knows no byte unit).
std::int64_t duBytes(const fs::path& folder);
// Allocated bytes of everything at the path, as `du -s` sums it up.
std::int64_t duSummaryBytes(const fs::path& path);

// Runs the built binary as a user without privileges, for a test whose point is a permission: root may write
// every file. A test that is not root runs it as itself; root runs it as "nobody" through setpriv, after
// handing over what the user must own with giveTo().
class UnprivilegedUser {
  public:
    UnprivilegedUser();
    // Why the binary cannot be run so here (root without a "nobody" user or without setpriv); the test skips
    // with it. Nothing when it can.
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // Makes the user the owner of `path` and of everything below it (nothing to do without root).
    void giveTo(const fs::path& path) const;
    RunResult runBinary(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment) const;

  private:
    std::optional<std::string> unavailable_;
    std::optional<fs::path> setpriv_;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

// A private mount namespace for a test that mounts a folder inside its own temporary folders: `unshare -m` as
// root, `unshare -rm` (a user namespace besides) otherwise, so no mount is seen outside the run, and every mount
// ends with it.
class PrivateMountNamespace {
  public:
    PrivateMountNamespace();
    // The one probe of such tests: why this machine cannot (no unshare or mount, or the bind mount was refused
    // there); the test skips with it. Nothing when it can.
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // Runs `program arguments` in a new private mount namespace, after `source` was bind-mounted on `target`
    // there (the run fails with mount's message when that mount fails).
    RunResult runWithBindMount(const fs::path& source, const fs::path& target, const fs::path& program,
                               const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) const;
    // As runWithBindMount, with each source bind-mounted on its target in turn.
    RunResult runWithBindMounts(const std::vector<std::pair<fs::path, fs::path>>& mounts, const fs::path& program,
                                const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment) const;
    // What a run beside another file system left of it.
    struct OtherFileSystemRun {
        RunResult run;
        // The file written on the other file system before the run is still there, unchanged.
        bool fileKept = false;
    };
    // Runs `program arguments` in a new private mount namespace, after a small file system of its own (a
    // tmpfs, with another device than the test's folders) was mounted on `target` there and the file
    // `target/relativeFile` written on it. The file system ends with the namespace; what the run left of the
    // file is told by fileKept, through `marker` (a path of the test's own outside `target`).
    OtherFileSystemRun runBesideOtherFileSystem(const fs::path& target, const fs::path& relativeFile,
                                                const fs::path& marker, const fs::path& program,
                                                const std::vector<std::string>& arguments,
                                                const std::map<std::string, std::string>& environment) const;

  private:
    // Runs the shell line with "sh" and then `words` as its positional parameters, in a new namespace.
    RunResult runInNamespace(const std::string& line, const std::vector<std::string>& words,
                             const std::map<std::string, std::string>& environment) const;
    std::optional<std::string> unavailable_;
    std::vector<std::string> unshare_;
    fs::path mount_;
};

// The arguments of a command line printed for a person ("brindlewick leftovers 'Old Editor' --trash") as a POSIX
// shell hands them over when the line is pasted: /bin/sh splits, expands and unquotes it; the first word (the
// program) is dropped, so the rest can go to runBinary. Whatever else the line holds runs as the shell runs it,
// in `environment`. One argument a line, so none may hold a line break. A line the shell fails on (a syntax
// error, a failed expansion) fails the test.
std::vector<std::string> pastedArguments(const std::string& line,
                                         const std::map<std::string, std::string>& environment);

// The program in the first folder of the test's own PATH that has it, or of `path` (a PATH value) when given.
std::optional<fs::path> programOnPath(const std::string& name, const std::optional<std::string>& path = std::nullopt);

// The machine's real npm and node, where the test's own PATH finds them (Homebrew's folder on a Mac, /usr/bin on
// Debian); nothing when one of them is missing.
struct RealNpm {
    fs::path npm;
    fs::path node;
    // `rest` (a PATH value) with the folders of npm and node in front, each folder once.
    std::string path(const std::string& rest = "/usr/bin:/bin") const;
};
// The one probe for the machine's real programs a test drives (managers, shells, du …): each name on the test's
// own PATH, else where Homebrew and the system put programs (systemProgramPath), so a Mac's /opt/homebrew/bin
// counts whatever PATH the test runner had. `missing` names every program not found; it is the skip message.
struct RealPrograms {
    std::map<std::string, fs::path> found;
    std::optional<std::string> missing;
    const fs::path& operator[](const std::string& name) const;
    // A PATH for the programs' runs: their own folders, then where Homebrew and the system put programs.
    std::string path() const;
};
// The probe's search, which realPrograms and systemPrograms share: each name in the first of `searchPaths` (PATH
// values; nothing stands for the test's own PATH) that has it.
RealPrograms programsOnPaths(const std::vector<std::string>& names,
                             const std::vector<std::optional<std::string>>& searchPaths);
RealPrograms realPrograms(const std::vector<std::string>& names);
// The same probe for the helper programs a test runs (python3, bash, setpriv …): only where Homebrew and the
// system put programs, never the test's own PATH, whose shims (pyenv's) would read the real home folder. A test
// about the programs of one folder (the system's own Python in /usr/bin) names that folder as `path`.
RealPrograms systemPrograms(const std::vector<std::string>& names, const std::string& path = systemProgramPath);

std::optional<RealNpm> realNpm();
// Why realNpm() found nothing: the probe's own message.
std::string noRealNpm();

// An environment for the machine's real npm that reaches neither the network nor the real home folder: the
// isolated environment plus a global prefix, cache and configuration files inside `dir`, a closed loopback
// port as registry and offline mode. PATH holds dir/bin and the folders of `npm` and `node`.
std::map<std::string, std::string> offlineNpmEnvironment(const TempDir& dir, const fs::path& npm, const fs::path& node);

// An environment for the machine's real npm with the registry npm is configured with (the one test kind that
// may leave the machine; such tests skip when the registry cannot be reached): the isolated environment plus a
// global prefix and cache inside `dir`, and the machine's certificate and proxy settings, which a registry behind
// an inspecting proxy needs. PATH holds the prefix's bin and the folders of `npm` and `node`. npm tries a request
// that the network broke off (a reset connection, a 5xx) twice more, a second and a few seconds later, as it does
// by default, but without its default waits of ten seconds and more.
std::map<std::string, std::string> registryNpmEnvironment(const TempDir& dir, const fs::path& npm,
                                                          const fs::path& node);

// Whether npm gave up on the network: no connection, no name, a time-out, a reset, a proxy or certificate
// refusal, a 5xx answer.
bool npmFailedOnTheNetwork(const RunResult& result);

// The one probe of every test that uses the npm registry on purpose, run before anything else: why npm cannot
// reach the registry it is configured with in this environment (`npm view <package> version` failed with a
// network error: no connection, no name, a time-out, a proxy or certificate refusal, a 5xx answer), so that the
// test skips on that outside condition alone. Nothing when the registry answers. Any other failure of npm (no
// version printed, an error that is no network error) fails the calling test here instead of skipping it.
std::optional<std::string> npmRegistryUnreachable(const fs::path& npm,
                                                  const std::map<std::string, std::string>& environment,
                                                  const std::string& package = "express");

// `attempt` (which makes a run and returns its RunResult) made again, three attempts in all, two seconds apart,
// while `brokenOff(result)` says the run failed on the way rather than in what it tests; the last attempt's
// result is returned whatever it holds.
template <class Attempt, class BrokenOff> RunResult againWhile(Attempt attempt, BrokenOff brokenOff) {
    RunResult result;
    for (int round = 1;; ++round) {
        result = attempt();
        if (!brokenOff(result) || round == 3) return result;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
}

// A run against the real registry once the probe found it there, made again while it failed on the way: npm
// gave up with a network error, or the tool's own client says a host "could not be reached" (the client never
// retries; a dropped connection says nothing about the code under test).
template <class Attempt> RunResult againWhileTheNetworkFails(Attempt attempt) {
    return againWhile(attempt, [](const RunResult& result) {
        return (result.exitCode != 0 && npmFailedOnTheNetwork(result)) ||
               text::contains(result.err, " could not be reached: ") ||
               text::contains(result.out, " could not be reached: ");
    });
}

// A virtual environment of the machine's own Python (systemPrograms) with real pip in `folder`, made with
// `python3 -m venv`; its bin folder, or why it cannot be made here (no python3, or no venv with pip), which is
// the skip message.
struct RealPipEnvironment {
    std::optional<fs::path> bin;
    std::string missing;
};
RealPipEnvironment realPipEnvironment(const fs::path& folder, const std::map<std::string, std::string>& environment);

} // namespace brindlewick::testing
