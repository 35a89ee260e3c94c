#pragma once
// The one door to the outside world. The program entry builds a Context once from the real process; tests
// build their own with temporary folders, fake tools, a loopback server and string streams. Deep code takes
// what it needs from here instead of calling getenv, writing to std::cout or naming fixed paths.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include "core/util/Stop.hpp"
#include "core/util/StopRequest.hpp"
#include <string>
#include <vector>

#include "core/SystemFolders.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

// A snapshot of environment variables.
class Environment {
  public:
    Environment() = default;
    explicit Environment(std::map<std::string, std::string> variables) : variables_(std::move(variables)) {}
    static Environment fromProcess();

    std::optional<std::string> get(const std::string& name) const;
    // The value when set and not empty.
    std::optional<std::string> nonEmpty(const std::string& name) const;
    // These three are in Context.cpp: their map operations would otherwise be compiled in every file that
    // includes this header.
    bool has(const std::string& name) const;
    void set(const std::string& name, std::string value);
    void unset(const std::string& name);
    const std::map<std::string, std::string>& variables() const { return variables_; }

  private:
    std::map<std::string, std::string> variables_;
};

// Whether the standard streams are terminals and how wide the terminal is.
struct TerminalFacts {
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    bool stderrIsTerminal = false;
    // The terminal's column count when standard output is a terminal and the size could be read.
    std::optional<int> terminalWidth;
    // Which terminal session the run belongs to, as the key of what a listing showed there: the device
    // number of the terminal of standard output (else of standard error, else of standard input) with the ID
    // of that terminal's session, i.e. the process ID of its session leader (tcgetsid); without any terminal,
    // the run's own session ID. Each tab, window, tmux pane or ssh login has a terminal and session of its
    // own, on macOS and Linux alike. Empty for a context not built from a process.
    std::string session;
};

// Programs at fixed places. On macOS these are the system's own; tests put fake programs here. Never taken
// from the environment: nothing may redirect a privileged program.
struct ToolPaths {
    std::filesystem::path sudo = "/usr/bin/sudo";
    std::filesystem::path env = "/usr/bin/env";
    std::filesystem::path osascript = "/usr/bin/osascript";
    std::filesystem::path caffeinate = "/usr/bin/caffeinate";
    std::filesystem::path launchctl = "/bin/launchctl";
    std::filesystem::path pkgutil = "/usr/sbin/pkgutil";
    std::filesystem::path installer = "/usr/sbin/installer";
    std::filesystem::path codesign = "/usr/bin/codesign";
    std::filesystem::path mdls = "/usr/bin/mdls";
    std::filesystem::path xcodeSelect = "/usr/bin/xcode-select";
    std::filesystem::path swVers = "/usr/bin/sw_vers";
    std::filesystem::path defaults = "/usr/bin/defaults";
    // The Apple silicon and the Intel Homebrew, looked at (never run) by the health checks.
    std::filesystem::path armHomebrew = SystemFolders().homebrew / "bin/brew";
    std::filesystem::path intelHomebrew = SystemFolders().usrLocal / "bin/brew";
};

// The three folders launchd reads property lists from. On a Mac the user's own "~/Library/LaunchAgents",
// "/Library/LaunchAgents" and "/Library/LaunchDaemons"; tests put temporary folders here.
struct LaunchdFolders {
    // Launch agents of the user (the home folder's Library/LaunchAgents).
    std::filesystem::path userAgents;
    // Launch agents of all users.
    std::filesystem::path allUsersAgents = SystemFolders().library / "LaunchAgents";
    // Launch daemons of the system.
    std::filesystem::path systemDaemons = SystemFolders().library / "LaunchDaemons";
};

// The managers' well-known install folders in search order (Homebrew's and /usr/local's of `system`, the
// per-user folders under `home`, joined by concatenation, MacPorts', the system's): the default of
// Context::fixedSearchFolders and of an executable locator built from an environment alone.
std::vector<std::string> managerInstallFolders(const std::string& home, const SystemFolders& system = {});

struct Context {
    Environment environment;
    std::filesystem::path homeDirectory;
    std::filesystem::path workingDirectory;
    // The program's first argument as the process was started with it (argv[0]); empty when unknown.
    std::string invokedAs;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::istream* in = nullptr;
    TerminalFacts terminal;
    ToolPaths tools;
    LaunchdFolders launchd;
    // The Applications and Library folders of all users, Homebrew's and MacPorts' prefixes.
    SystemFolders system;
    // The folders searched for managers' programs after the PATH entries (Homebrew, MacPorts and the usual
    // per-user folders on a Mac). Tests replace them so that no program of the machine is picked up.
    std::vector<std::filesystem::path> fixedSearchFolders;
    // Base addresses of registries and services by name ("pypi", "rubygems", "osv" …). Tests point them at
    // a loopback server. The npm registry is not here: it comes from npm's own configuration.
    std::map<std::string, std::string> endpoints;
    // The Apple Team ID each vendor signs its installer package with, by the package source's raw value
    // ("homebrew", "macPorts"). A package is installed only when its Developer ID Installer certificate
    // carries exactly this ID; a vendor without an entry has no package that is accepted.
    std::map<std::string, std::string> installerTeams;
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    // The run's stop request, shared by every copy of the context. Only the program entry connects it to
    // signals; tests trigger it themselves.
    std::shared_ptr<StopRequest> stop = std::make_shared<StopRequest>();
    // Told when a child of an action (a manager's command in a process group of its own) starts and when it
    // has ended; the program entry notes them in the action journal. Empty when nobody listens.
    std::function<void(std::int32_t group, const std::string& command, bool running)> actionChildren;

    // The real process: its environment, home folder, working folder, standard streams and terminal.
    static Context fromProcess();

    std::ostream& output() const;
    std::ostream& errors() const;
    // The token of the stop request (a token that never triggers without one).
    StopToken stopToken() const { return stop ? stop->token() : StopToken(); }
    bool stopRequested() const { return stop && stop->requested(); }
};

} // namespace brindlewick
