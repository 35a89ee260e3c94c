/*
 * Looks for npm's registry in the environment, then in the user's configuration file, and last by
 * asking npm itself. The overload for a ManagerContext only supplies variables, home folder and a
 * way to run npm; the other one holds the order of the sources. Whatever source answers, its value
 * passes through usable() before it is returned.
 */
#include "core/util/TextFiles.hpp"
#include "core/registries/NpmRegistry.hpp"

#include <fstream>
#include <sstream>

#include "core/Context.hpp"
#include "core/process/ManagerContext.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// An address npm could use: http or https, without trailing slashes.
std::optional<std::string> usable(std::string address) {
    // Trimming comes first because a command's output usually ends in a line break, which would
    // hide the trailing slashes from the loop below.
    address = text::trimmed(address);
    if (!text::startsWith(address, "https://") && !text::startsWith(address, "http://")) return std::nullopt;
    while (text::endsWith(address, "/")) address.pop_back();
    return address;
}

std::optional<std::string> readText(const std::filesystem::path& file) { return TextFiles::readBytes(file); }

} // namespace

std::optional<std::string> NpmRegistry::registryFromConfigFile(std::string_view content) {
    for (const auto& rawLine : text::splitLines(content)) {
        std::string line = text::trimmed(rawLine);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The whole key must match, so a scoped line such as "@scope:registry=..." is passed over.
        if (text::trimmed(line.substr(0, equals)) != "registry") continue;
        std::string value = text::trimmed(line.substr(equals + 1));
        // Only a matching pair of quotes is removed. The size check keeps a single quote character
        // from counting as both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> NpmRegistry::baseAddress(const std::map<std::string, std::string>& environment,
                                                    const std::filesystem::path& home,
                                                    const std::function<std::optional<std::string>()>& askNpm) {
    // The lower-case name wins when both are set. An empty variable counts as unset, while a
    // non-empty one settles the lookup.
    for (const char* name : {"npm_config_registry", "NPM_CONFIG_REGISTRY"})
        if (auto found = environment.find(name); found != environment.end() && !found->second.empty())
            return usable(found->second);

    std::filesystem::path userConfig = home / ".npmrc";
    if (auto found = environment.find("NPM_CONFIG_USERCONFIG"); found != environment.end() && !found->second.empty())
        userConfig = found->second;
    if (auto content = readText(userConfig))
        if (auto registry = registryFromConfigFile(*content)) return usable(*registry);

    if (!askNpm) return std::nullopt;
    // Asked last because it starts a process, while the other sources need only a lookup or a file
    // read.
    auto answer = askNpm();
    return answer ? usable(*answer) : std::nullopt;
}

std::optional<std::string> NpmRegistry::baseAddress(const ManagerContext& context) {
    if (!context.context) return std::nullopt;
    return baseAddress(context.context->environment.variables(), context.context->homeDirectory,
                       [&]() -> std::optional<std::string> {
                           // Without a runner or an executable there is nothing to start, and an
                           // exception from the run is turned into "no answer", which keeps the
                           // promise that the lookup never fails.
                           if (!context.runner || context.executable.empty()) return std::nullopt;
                           try {
                               return context.run({"config", "get", "registry"}, {0}, {}).stdoutString();
                           } catch (...) {
                               return std::nullopt;
                           }
                       });
}

} // namespace brindlewick
