#pragma once
// More helpers of the tests: running other programs of the build (the test driver) and asking an adapter
// what the planner asks it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <cstdlib>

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
inline RunResult runShell(const std::string& line, const std::map<std::string, std::string>& environment,
                          std::chrono::seconds deadline = runDeadline) {
    return runProgram("/bin/sh", {"-c", line}, environment, "", deadline);
}
// Where a test finds the machine's own programs (python3, tar, go …): Homebrew's folders on a Mac and the system's,
// never the process's PATH, whose shims (pyenv's, for one) would read the real home folder.
inline constexpr const char* systemProgramPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";

// Runs the tool through the test driver with its search for programs confined to the environment's PATH
// (BRINDLEWICK_TEST_PATH_ONLY). The tool adds the managers' install folders (/usr/bin, /opt/homebrew/bin …) to
// any PATH, so a command that asks every manager (`check`, a scan without -m) run as the user runs it would
// start this machine's own managers, whose answers (and waits on an index out of reach) are no test's.
inline RunResult runConfined(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment,
                             std::chrono::seconds deadline = runDeadline) {
    environment["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
    RunResult result = runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, environment, "", deadline);
    expectPrintedCommandsParse(arguments, result.out + result.err, environment);
    return result;
}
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

// What /bin/sh makes of a command line printed for a person to paste, with its first word (the tool's name)
// replaced by a program that prints each word it gets on a line of its own: those words, as the shell split,
// expanded and unquoted them. Whatever else the line holds runs as the shell runs it, in `environment`.
std::vector<std::string> wordsAsPasted(const std::string& commandLine,
                                       const std::map<std::string, std::string>& environment);

// The arguments of a command line printed for a person ("brindlewick leftovers 'Old Editor' --trash") as a POSIX
// shell hands them over when the line is pasted: /bin/sh splits it and removes the quotes; the first word (the
// program) is dropped, so the rest can go to runBinary. One argument a line, so none may hold a line break.
inline std::vector<std::string> pastedArguments(const std::string& line,
                                                const std::map<std::string, std::string>& environment) {
    RunResult split = runProgram("/bin/sh", {"-c", "printf '%s\\n' " + line}, environment);
    std::vector<std::string> words;
    std::string word;
    for (char c : split.out) {
        if (c != '\n') {
            word += c;
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    if (!words.empty()) words.erase(words.begin());
    return words;
}

// The program in the first folder of the test's own PATH that has it, or of `path` (a PATH value) when given.
std::optional<fs::path> programOnPath(const std::string& name, const std::optional<std::string>& path = std::nullopt);

// The machine's real npm and node, where the test's own PATH finds them (Homebrew's folder on a Mac, /usr/bin on
// Debian); nothing when one of them is missing.
struct RealNpm {
    fs::path npm;
    fs::path node;
    // `rest` (a PATH value) with the folders of npm and node in front, each folder once.
    std::string path(const std::string& rest = "/usr/bin:/bin") const {
        std::vector<std::string> folders;
        for (const auto& folder : {npm.parent_path().string(), node.parent_path().string()})
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        std::string result;
        for (const auto& folder : folders)
            if (!text::contains(":" + rest + ":", ":" + folder + ":")) result += folder + ":";
        return result + rest;
    }
};
// The one probe for the machine's real programs a test drives (managers, shells, du …): each name on the test's
// own PATH, else where Homebrew and the system put programs (systemProgramPath), so a Mac's /opt/homebrew/bin
// counts whatever PATH the test runner had. `missing` names every program not found; it is the skip message.
struct RealPrograms {
    std::map<std::string, fs::path> found;
    std::optional<std::string> missing;
    const fs::path& operator[](const std::string& name) const { return found.at(name); }
    // A PATH for the programs' runs: their own folders, then where Homebrew and the system put programs.
    std::string path() const {
        std::vector<std::string> folders;
        for (const auto& [name, program] : found) {
            std::string folder = program.parent_path().string();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        folders.push_back(systemProgramPath);
        return text::join(folders, ":");
    }
};
// The probe's search, which realPrograms and systemPrograms share: each name in the first of `searchPaths` (PATH
// values; nothing stands for the test's own PATH) that has it.
inline RealPrograms programsOnPaths(const std::vector<std::string>& names,
                                    const std::vector<std::optional<std::string>>& searchPaths) {
    RealPrograms programs;
    std::vector<std::string> absent;
    for (const auto& name : names) {
        std::optional<fs::path> program;
        for (const auto& searchPath : searchPaths)
            if (!program) program = programOnPath(name, searchPath);
        if (program)
            programs.found[name] = *program;
        else
            absent.push_back(name);
    }
    if (!absent.empty())
        programs.missing = text::join(absent, ", ") + (absent.size() == 1 ? " is" : " are") + " not installed here";
    return programs;
}
inline RealPrograms realPrograms(const std::vector<std::string>& names) {
    return programsOnPaths(names, {std::nullopt, std::string(systemProgramPath)});
}
// The same probe for the helper programs a test runs (python3, bash, setpriv …): only where Homebrew and the
// system put programs, never the test's own PATH, whose shims (pyenv's) would read the real home folder. A test
// about the programs of one folder (the system's own Python in /usr/bin) names that folder as `path`.
inline RealPrograms systemPrograms(const std::vector<std::string>& names, const std::string& path = systemProgramPath) {
    return programsOnPaths(names, {path});
}

inline std::optional<RealNpm> realNpm() {
    auto programs = realPrograms({"npm", "node"});
    if (programs.missing) return std::nullopt;
    return RealNpm{programs["npm"], programs["node"]};
}
// Why realNpm() found nothing: the probe's own message.
inline std::string noRealNpm() { return realPrograms({"npm", "node"}).missing.value_or(""); }

// An environment for the machine's real npm that reaches neither the network nor the real home folder: the
// isolated environment plus a global prefix, cache and configuration files inside `dir`, a closed loopback
// port as registry and offline mode. PATH holds dir/bin and the folders of `npm` and `node`.
inline std::map<std::string, std::string> offlineNpmEnvironment(const TempDir& dir, const fs::path& npm,
                                                                const fs::path& node) {
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "bin").string() + ":" + npm.parent_path().string() + ":" +
                          node.parent_path().string() + ":/usr/bin:/bin";
    environment["npm_config_prefix"] = (dir / "prefix").string();
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_userconfig"] = (dir / "npmrc").string();
    environment["npm_config_globalconfig"] = (dir / "global-npmrc").string();
    environment["npm_config_registry"] = "http://127.0.0.1:9/";
    environment["npm_config_offline"] = "true";
    environment["npm_config_audit"] = "false";
    environment["npm_config_fund"] = "false";
    environment["npm_config_update_notifier"] = "false";
    return environment;
}

// An environment for the machine's real npm with the registry npm is configured with (the one test kind that
// may leave the machine; such tests skip when the registry cannot be reached): the isolated environment plus a
// global prefix and cache inside `dir`, and the machine's certificate and proxy settings, which a registry behind
// an inspecting proxy needs. PATH holds the prefix's bin and the folders of `npm` and `node`. npm tries a request
// that the network broke off (a reset connection, a 5xx) twice more, a second and a few seconds later, as it does
// by default, but without its default waits of ten seconds and more.
inline std::map<std::string, std::string> registryNpmEnvironment(const TempDir& dir, const fs::path& npm,
                                                                 const fs::path& node) {
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "npm-prefix" / "bin").string() + ":" + npm.parent_path().string() + ":" +
                          node.parent_path().string() + ":/usr/bin:/bin";
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_update_notifier"] = "false";
    environment["npm_config_fetch_retries"] = "2";
    environment["npm_config_fetch_retry_mintimeout"] = "1000";
    environment["npm_config_fetch_retry_maxtimeout"] = "4000";
    environment["npm_config_audit"] = "false";
    environment["npm_config_fund"] = "false";
    for (const char* name : {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
                             "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

// Whether npm gave up on the network: no connection, no name, a time-out, a reset, a proxy or certificate
// refusal, a 5xx answer.
inline bool npmFailedOnTheNetwork(const RunResult& result) {
    for (const char* network :
         {"npm error network", "npm ERR! network", "ECONNREFUSED", "ECONNRESET", "ENOTFOUND", "EAI_AGAIN", "ETIMEDOUT",
          "EHOSTUNREACH", "ENETUNREACH", "ERR_SOCKET_TIMEOUT", "CERT", "code E5", "ERR_TLS"})
        if (text::contains(result.err, network)) return true;
    return false;
}

// The one probe of every test that uses the npm registry on purpose, run before anything else: why npm cannot
// reach the registry it is configured with in this environment (`npm view <package> version` failed with a
// network error: no connection, no name, a time-out, a proxy or certificate refusal, a 5xx answer), so that the
// test skips on that outside condition alone. Nothing when the registry answers. Any other failure of npm (no
// version printed, an error that is no network error) fails the calling test here instead of skipping it.
inline std::optional<std::string> npmRegistryUnreachable(const fs::path& npm,
                                                         const std::map<std::string, std::string>& environment,
                                                         const std::string& package = "express") {
    auto probe = runProgram(npm, {"view", package, "version"}, environment);
    if (probe.exitCode == 0 && probe.out.find_first_not_of(" \n") != std::string::npos) return std::nullopt;
    if (npmFailedOnTheNetwork(probe))
        return "the npm registry cannot be reached from here: " + std::string(text::trimmed(probe.err));
    ADD_FAILURE() << "npm failed although no network error says the registry cannot be reached (exit " << probe.exitCode
                  << "): " << probe.out << probe.err;
    return std::nullopt;
}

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
inline RealPipEnvironment realPipEnvironment(const fs::path& folder,
                                             const std::map<std::string, std::string>& environment) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) return {std::nullopt, *programs.missing};
    if (runProgram(programs["python3"], {"-m", "venv", folder.string()}, environment).exitCode != 0 ||
        !fs::exists(folder / "bin/pip3"))
        return {std::nullopt, "python3 cannot make a virtual environment with pip here"};
    return {folder / "bin", ""};
}

} // namespace brindlewick::testing
