/*
 * Looks variables up in an environment map, falls back to the account's user record and then to
 * "/" for the home folder, and keeps one process-wide copy of the tool's own variables.
 */
#include "core/adapters/ManagerEnvironment.hpp"

#include <unistd.h>

#include "core/Context.hpp"
#include "core/util/HomePaths.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

const std::string* ManagerEnvironment::find(const std::map<std::string, std::string>& environment,
                                            const std::string& name) {
    auto it = environment.find(name);
    // The pointer leads into the caller's map, so it is valid only while that map lives and keeps
    // the entry.
    return it == environment.end() ? nullptr : &it->second;
}

fs::path ManagerEnvironment::home(const std::map<std::string, std::string>& environment) {
    if (const auto* value = find(environment, "HOME"); value && !value->empty()) return *value;
    if (auto record = userRecord(::getuid()); record && !record->home.empty()) return record->home;
    return "/";
}

const std::map<std::string, std::string>& ManagerEnvironment::processEnvironment() {
    // Read once: the process environment does not change while the tool runs.
    static const std::map<std::string, std::string> variables = Environment::fromProcess().variables();
    return variables;
}

} // namespace brindlewick
