/*
 * Works out an ordered folder list once, at construction, and answers every later question from
 * it. Both public constructors keep the given environment and pass a list of fixed folders to
 * build(), which merges it with PATH. locate() walks that list and tests the file system, while
 * childEnvironment() joins the same list into the child's PATH, so a child searches the folders
 * locate() does.
 */
#include "core/process/ExecutableLocator.hpp"

#include <algorithm>
#include <unistd.h>

#include "core/Context.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// Built on the first call and kept, so the returned reference stays valid between calls.
const std::vector<std::string>& HomebrewRuby::binDirectories() {
    static const SystemFolders system;
    static const std::vector<std::string> folders{(system.homebrew / "opt/ruby/bin").string(),
                                                  (system.usrLocal / "opt/ruby/bin").string()};
    return folders;
}

static std::string homeFolder(const std::map<std::string, std::string>& environment, const std::string& fallback) {
    auto it = environment.find("HOME");
    return it != environment.end() ? it->second : fallback;
}

ExecutableLocator::ExecutableLocator(const std::map<std::string, std::string>& environment,
                                     const std::string& fallbackHome)
    : baseEnvironment_(environment) {
    build(managerInstallFolders(homeFolder(environment, fallbackHome)));
}

ExecutableLocator::ExecutableLocator(const std::map<std::string, std::string>& environment,
                                     const std::vector<std::string>& fixedFolders)
    : baseEnvironment_(environment) {
    build(fixedFolders);
}

ExecutableLocator ExecutableLocator::fromContext(const Context& context) {
    std::vector<std::string> fixed;
    for (const auto& folder : context.fixedSearchFolders) fixed.push_back(folder.string());
    ExecutableLocator locator(context.environment.variables(), fixed);
    locator.setRunStop(context.stopToken());
    return locator;
}

void ExecutableLocator::build(const std::vector<std::string>& fixedFolders) {
    auto path = baseEnvironment_.find("PATH");
    if (path != baseEnvironment_.end()) {
        // Order and repeats within PATH are kept: "/a:bin:/usr/bin" gives /a and /usr/bin.
        for (auto& piece : text::split(path->second, ":", true))
            if (piece.front() == '/') searchPaths_.push_back(std::move(piece));
    }
    auto contains = [this](const std::string& folder) {
        return std::find(searchPaths_.begin(), searchPaths_.end(), folder) != searchPaths_.end();
    };
    // A fixed folder that PATH already names keeps its place there; the others go to the end.
    for (const auto& folder : fixedFolders)
        if (!folder.empty() && folder.front() == '/' && !contains(folder)) searchPaths_.push_back(folder);
    // The missing folders are gathered first because inserting invalidates systemBin. With /a,
    // /usr/bin the result is /a, both Ruby folders, /usr/bin. Without a /usr/bin entry, from PATH
    // or the fixed folders, none are added.
    auto systemBin = std::find(searchPaths_.begin(), searchPaths_.end(), "/usr/bin");
    if (systemBin != searchPaths_.end()) {
        std::vector<std::string> ruby;
        for (const auto& folder : HomebrewRuby::binDirectories())
            if (!contains(folder)) ruby.push_back(folder);
        searchPaths_.insert(systemBin, ruby.begin(), ruby.end());
    }
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined gives false instead of throwing.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> ExecutableLocator::locate(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    for (const auto& folder : searchPaths_) {
        std::string candidate = folder;
        // back() is defined here because build() admits only entries that start with '/'. Both
        // "/opt/bin" and "/opt/bin/" lead to "/opt/bin/name".
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

std::map<std::string, std::string> ExecutableLocator::childEnvironment() const {
    std::map<std::string, std::string> environment = baseEnvironment_;
    // These assignments replace values the user had set, but only in the copy; baseEnvironment_
    // stays as it was given.
    environment["PATH"] = text::join(searchPaths_, ":");
    environment["HOMEBREW_NO_AUTO_UPDATE"] = "1";
    environment["HOMEBREW_NO_ENV_HINTS"] = "1";
    environment["HOMEBREW_NO_ANALYTICS"] = "1";
    environment["HOMEBREW_NO_COLOR"] = "1";
    environment["NO_COLOR"] = "1";
    environment["NPM_CONFIG_UPDATE_NOTIFIER"] = "false";
    environment["NPM_CONFIG_FUND"] = "false";
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    environment["PIP_NO_INPUT"] = "1";
    environment["COMPOSER_NO_INTERACTION"] = "1";
    environment["UV_NO_PROGRESS"] = "1";
    environment["PYTHONIOENCODING"] = "utf-8";
    // Tests for presence, not content, so an LC_ALL that is set but empty is kept too.
    if (!baseEnvironment_.count("LC_ALL")) environment["LC_ALL"] = "en_US.UTF-8";
    return environment;
}

} // namespace brindlewick
