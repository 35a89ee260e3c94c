/*
 * Gathers what a run needs to know of its process into one Context: environment, home and working
 * folder, standard streams, terminal facts, search folders and service addresses. The environment
 * is copied first, because the home folder is derived from it, and the search folders and the
 * user's launch agents folder are derived from the home folder in turn. Later changes to an
 * Environment touch only its copy and not the process. The stream accessors fall back to the
 * standard streams when a context has none set.
 */
#include "core/Context.hpp"

#include "core/util/HomePaths.hpp"

#include <cstdlib>
#include <iostream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program, so it is not expected from a
// header.
extern char** environ;

namespace brindlewick {

// Splits at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c". Entries
// without the sign are skipped.
Environment Environment::fromProcess() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq == std::string::npos) continue;
        // emplace does not overwrite, so the first of two entries with the same name wins.
        variables.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    return Environment(std::move(variables));
}

// True for a variable that is set but empty as well; nonEmpty is the test that treats those two
// cases alike.
bool Environment::has(const std::string& name) const { return variables_.count(name) > 0; }

void Environment::set(const std::string& name, std::string value) { variables_[name] = std::move(value); }

void Environment::unset(const std::string& name) { variables_.erase(name); }

// Returns a copy, which stays valid when the variable is changed or removed afterwards.
std::optional<std::string> Environment::get(const std::string& name) const {
    auto it = variables_.find(name);
    if (it == variables_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Environment::nonEmpty(const std::string& name) const {
    auto value = get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// HOME as given when it is set, also when empty (the executable locator takes it the same way); the
// system's record of the user only when HOME is absent.
static std::filesystem::path homeOf(const Environment& environment) {
    // Only absence leads on to the user record: an empty HOME returns an empty path here.
    if (auto home = environment.get("HOME")) return *home;
    if (auto record = userRecord(::getuid()); record && !record->home.empty()) return record->home;
    // Last resort when neither HOME nor a user record gives a folder, so that the result is still
    // an absolute path.
    return "/";
}

// Position decides precedence: a program present in both Homebrew's folder and "/usr/bin" is met
// in Homebrew's first. The per-user folders are joined as text, so an empty home gives
// "/.local/bin", where joining as paths would give the relative ".local/bin".
std::vector<std::string> managerInstallFolders(const std::string& home, const SystemFolders& system) {
    return {(system.homebrew / "bin").string(),
            (system.homebrew / "sbin").string(),
            (system.usrLocal / "bin").string(),
            (system.usrLocal / "sbin").string(),
            home + "/.local/bin",
            home + "/.npm-global/bin",
            home + "/Library/pnpm",
            home + "/.bun/bin",
            home + "/.yarn/bin",
            home + "/.deno/bin",
            home + "/.cargo/bin",
            (system.usrLocal / "go/bin").string(),
            (system.macPorts / "bin").string(),
            (system.macPorts / "sbin").string(),
            "/usr/bin",
            "/bin",
            "/usr/sbin",
            "/sbin"};
}

// The managers' well-known install folders, in the executable locator's order.
static std::vector<std::filesystem::path> defaultSearchFolders(const std::filesystem::path& home,
                                                               const SystemFolders& system) {
    auto folders = managerInstallFolders(home.string(), system);
    return {folders.begin(), folders.end()};
}

Context Context::fromProcess() {
    Context context;
    context.environment = Environment::fromProcess();
    context.homeDirectory = homeOf(context.environment);
    std::error_code error;
    // The error-code form does not throw when the working folder cannot be read, for instance
    // because it was deleted; the path is then empty and the run goes on.
    context.workingDirectory = std::filesystem::current_path(error);
    context.out = &std::cout;
    context.err = &std::cerr;
    context.in = &std::cin;
    context.terminal.stdinIsTerminal = ::isatty(STDIN_FILENO) == 1;
    context.terminal.stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    context.terminal.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
    // The fallback key for a run without any terminal; the loop below replaces it as soon as one
    // stream yields a terminal.
    context.terminal.session = "session " + std::to_string(::getsid(0));
    // The order makes the key survive redirection: with standard output piped into another
    // program, standard error still leads to the same terminal and so to the same key.
    for (int stream : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
        struct stat status{};
        pid_t leader = ::isatty(stream) == 1 ? ::tcgetsid(stream) : -1;
        // A stream that is no terminal, has no session leader or cannot be examined is passed
        // over, and the next one is tried.
        if (leader <= 0 || ::fstat(stream, &status) != 0) continue;
        // st_rdev is the number of the terminal device itself, unlike st_dev, which names the file
        // system holding it. Device 1025 with leader 812 gives "terminal 1025 session 812".
        context.terminal.session = "terminal " + std::to_string(static_cast<unsigned long long>(status.st_rdev)) +
                                   " session " + std::to_string(leader);
        break;
    }
    struct winsize size{};
    // A terminal may report zero columns when its size is unknown; the width then stays unset
    // rather than becoming 0.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) context.terminal.terminalWidth = size.ws_col;
    // Needs homeDirectory, so it has to come after that is set; the system folders still have
    // their defaults here.
    context.fixedSearchFolders = defaultSearchFolders(context.homeDirectory, context.system);
    // The other two launchd folders have fixed defaults, while this one depends on the home folder
    // and is empty until set here.
    context.launchd.userAgents = context.homeDirectory / "Library" / "LaunchAgents";
    // Public release sources; tests point these names at a loopback server.
    context.endpoints.emplace("github", "https://api.github.com");
    context.endpoints.emplace("pypi", "https://pypi.org");
    context.endpoints.emplace("anaconda", "https://api.anaconda.org");
    context.endpoints.emplace("metacpan", "https://fastapi.metacpan.org");
    // Extension galleries of the editors and the Helm plugin search.
    context.endpoints.emplace("marketplace", "https://marketplace.visualstudio.com");
    context.endpoints.emplace("openvsx", "https://open-vsx.org");
    context.endpoints.emplace("artifacthub", "https://artifacthub.io");
    // Registries that name a package's project addresses, and the App Store's lookup service.
    context.endpoints.emplace("rubygems", "https://rubygems.org");
    context.endpoints.emplace("crates", "https://crates.io");
    context.endpoints.emplace("packagist", "https://repo.packagist.org");
    context.endpoints.emplace("appstore", "https://itunes.apple.com");
    // Deno's registries and NuGet.
    context.endpoints.emplace("jsr", "https://jsr.io");
    context.endpoints.emplace("jsrAPI", "https://api.jsr.io");
    context.endpoints.emplace("denoCDN", "https://cdn.deno.land");
    context.endpoints.emplace("nugetContent", "https://api.nuget.org");
    context.endpoints.emplace("nugetSearch", "https://azuresearch-usnc.nuget.org");
    // Homebrew's public cask list, which adoption matches manual apps against.
    context.endpoints.emplace("homebrewAPI", "https://formulae.brew.sh");
    // The vulnerability database the audit asks.
    context.endpoints.emplace("osv", "https://api.osv.dev");
    // The signer of Homebrew's installer package. MacPorts' is not recorded yet: its package is refused.
    context.installerTeams.emplace("homebrew", "927JGANW46");
    return context;
}

// Lets a context built without streams still write somewhere, so callers need no null check.
std::ostream& Context::output() const { return out ? *out : std::cout; }
std::ostream& Context::errors() const { return err ? *err : std::cerr; }

} // namespace brindlewick
