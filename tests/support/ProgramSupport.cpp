/*
 * Finds the machine's real programs, builds environments to run them in, and helps a test decide
 * whether to run, skip or fail. The program lookups share one search, programsOnPaths, which
 * returns the paths it found with a message about those it did not; callers test that message
 * before they use a path. The npm probe runs npm in an environment its caller built and sorts
 * failures by what npm wrote to standard error.
 */
#include "ProgramSupport.hpp"

#include <algorithm>
#include <cstdlib>

namespace brindlewick::testing {

RunResult runShell(const std::string& line, const std::map<std::string, std::string>& environment,
                   std::chrono::seconds deadline) {
    return runProgram("/bin/sh", {"-c", line}, environment, "", deadline);
}

RunResult runConfined(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment,
                      std::chrono::seconds deadline) {
    // The map was taken by value, so the flag stays out of the caller's copy, while the check
    // below sees the environment the run had.
    environment["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
    RunResult result = runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, environment, "", deadline);
    expectPrintedCommandsParse(arguments, result.out + result.err, environment);
    return result;
}

std::vector<std::string> pastedArguments(const std::string& line,
                                         const std::map<std::string, std::string>& environment) {
    // printf repeats its format for each argument, so the shell's own splitting comes out as one
    // word a line: "brindlewick leftovers 'Old Editor' --trash" gives four lines, and three
    // arguments remain once the first is dropped.
    RunResult split = runProgram("/bin/sh", {"-c", "printf '%s\\n' " + line}, environment);
    // A line the shell cannot parse or expand is the printed command's fault, never an empty command.
    EXPECT_EQ(split.exitCode, 0) << line << "\n" << split.err;
    std::vector<std::string> words;
    std::string word;
    for (char c : split.out) {
        if (c != '\n') {
            word += c;
            continue;
        }
        // Pushed even when empty, so a quoted '' survives as an argument of its own.
        words.push_back(word);
        word.clear();
    }
    if (!words.empty()) words.erase(words.begin());
    return words;
}

std::string RealNpm::path(const std::string& rest) const {
    std::vector<std::string> folders;
    for (const auto& folder : {npm.parent_path().string(), node.parent_path().string()})
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    std::string result;
    // The colons around both sides make this a match of whole entries: /bin does not count as
    // present merely because /usr/bin is. With npm and node both in /usr/bin and the default rest,
    // nothing is added and the result is /usr/bin:/bin.
    for (const auto& folder : folders)
        if (!text::contains(":" + rest + ":", ":" + folder + ":")) result += folder + ":";
    return result + rest;
}

// Throws std::out_of_range for a name the search did not find, so check missing first.
const fs::path& RealPrograms::operator[](const std::string& name) const { return found.at(name); }

std::string RealPrograms::path() const {
    std::vector<std::string> folders;
    for (const auto& [name, program] : found) {
        std::string folder = program.parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    folders.push_back(systemProgramPath);
    return text::join(folders, ":");
}

RealPrograms programsOnPaths(const std::vector<std::string>& names,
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
    // Left unset when nothing is absent, which is how callers tell success. One name gives "npm is
    // not installed here", two give "npm, node are not installed here"; found still holds those
    // that turned up.
    if (!absent.empty())
        programs.missing = text::join(absent, ", ") + (absent.size() == 1 ? " is" : " are") + " not installed here";
    return programs;
}

RealPrograms realPrograms(const std::vector<std::string>& names) {
    return programsOnPaths(names, {std::nullopt, std::string(systemProgramPath)});
}

RealPrograms systemPrograms(const std::vector<std::string>& names, const std::string& path) {
    return programsOnPaths(names, {path});
}

std::optional<RealNpm> realNpm() {
    auto programs = realPrograms({"npm", "node"});
    if (programs.missing) return std::nullopt;
    return RealNpm{programs["npm"], programs["node"]};
}

std::string noRealNpm() { return realPrograms({"npm", "node"}).missing.value_or(""); }

std::map<std::string, std::string> offlineNpmEnvironment(const TempDir& dir, const fs::path& npm,
                                                         const fs::path& node) {
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "bin").string() + ":" + npm.parent_path().string() + ":" +
                          node.parent_path().string() + ":/usr/bin:/bin";
    // npm reads npm_config_* variables as settings that outrank its npmrc files, though a flag on
    // the command line still outranks them.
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

std::map<std::string, std::string> registryNpmEnvironment(const TempDir& dir, const fs::path& npm,
                                                          const fs::path& node) {
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "npm-prefix" / "bin").string() + ":" + npm.parent_path().string() + ":" +
                          node.parent_path().string() + ":/usr/bin:/bin";
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_update_notifier"] = "false";
    // Two retries make three tries in all. The waits are in milliseconds and grow by npm's default
    // factor of 10: 1000 first, then 10000 cut to 4000.
    environment["npm_config_fetch_retries"] = "2";
    environment["npm_config_fetch_retry_mintimeout"] = "1000";
    environment["npm_config_fetch_retry_maxtimeout"] = "4000";
    environment["npm_config_audit"] = "false";
    environment["npm_config_fund"] = "false";
    // getenv returns null for an unset variable; the test avoids building a string from null and
    // leaves that name as the isolated environment had it.
    for (const char* name : {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
                             "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

// Looks for fragments of npm's error text and ignores the exit code, which callers check for
// themselves. "code E5" covers E500 and E503 alike, "CERT" codes such as CERT_HAS_EXPIRED.
bool npmFailedOnTheNetwork(const RunResult& result) {
    for (const char* network :
         {"npm error network", "npm ERR! network", "ECONNREFUSED", "ECONNRESET", "ENOTFOUND", "EAI_AGAIN", "ETIMEDOUT",
          "EHOSTUNREACH", "ENETUNREACH", "ERR_SOCKET_TIMEOUT", "CERT", "code E5", "ERR_TLS"})
        if (text::contains(result.err, network)) return true;
    return false;
}

std::optional<std::string> npmRegistryUnreachable(const fs::path& npm,
                                                  const std::map<std::string, std::string>& environment,
                                                  const std::string& package) {
    auto probe = runProgram(npm, {"view", package, "version"}, environment);
    // A zero exit with only blanks or line breaks printed is no answer and falls through to the
    // checks below.
    if (probe.exitCode == 0 && probe.out.find_first_not_of(" \n") != std::string::npos) return std::nullopt;
    if (npmFailedOnTheNetwork(probe))
        return "the npm registry cannot be reached from here: " + std::string(text::trimmed(probe.err));
    // ADD_FAILURE records the failure without leaving the function, so the empty return lets the
    // test go on, already marked as failed, rather than skip.
    ADD_FAILURE() << "npm failed although no network error says the registry cannot be reached (exit " << probe.exitCode
                  << "): " << probe.out << probe.err;
    return std::nullopt;
}

RealPipEnvironment realPipEnvironment(const fs::path& folder, const std::map<std::string, std::string>& environment) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) return {std::nullopt, *programs.missing};
    // pip3 is looked for only after venv exited with 0, since the exit code alone is not taken as
    // proof that pip is there.
    if (runProgram(programs["python3"], {"-m", "venv", folder.string()}, environment).exitCode != 0 ||
        !fs::exists(folder / "bin/pip3"))
        return {std::nullopt, "python3 cannot make a virtual environment with pip here"};
    return {folder / "bin", ""};
}

} // namespace brindlewick::testing
