/*
 * Finds the base address of the registry npm is set up to use, asking the environment variables
 * first, then the user's npmrc file, and npm itself last because that starts a process. The first
 * source that names a registry decides: when its address is not http or https the answer is
 * nothing, and later sources are not asked.
 */
#include "core/adapters/NpmRegistry.hpp"

#include <fstream>
#include <sstream>

#include "core/Context.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// An address npm could use: http or https, without trailing slashes.
std::optional<std::string> usable(std::string address) {
    address = text::trimmed(address);
    if (!text::startsWith(address, "https://") && !text::startsWith(address, "http://")) return std::nullopt;
    while (text::endsWith(address, "/")) address.pop_back();
    return address;
}

std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

} // namespace

std::optional<std::string> NpmRegistry::registryFromConfigFile(std::string_view content) {
    for (const auto& rawLine : text::splitLines(content)) {
        std::string line = text::trimmed(rawLine);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The whole key must match, so a scoped entry such as "@team:registry=..." is passed over.
        // The first matching line ends the search.
        if (text::trimmed(line.substr(0, equals)) != "registry") continue;
        std::string value = text::trimmed(line.substr(equals + 1));
        // Quotes are dropped only as a matching pair; the length test keeps a lone quote character
        // from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> NpmRegistry::baseAddress(const ManagerContext& context) {
    if (!context.context) return std::nullopt;
    const Environment& environment = context.context->environment;
    for (const char* name : {"npm_config_registry", "NPM_CONFIG_REGISTRY"})
        if (auto value = environment.nonEmpty(name)) return usable(*value);

    std::filesystem::path userConfig = context.context->homeDirectory / ".npmrc";
    if (auto configured = environment.nonEmpty("NPM_CONFIG_USERCONFIG")) userConfig = *configured;
    if (auto content = readText(userConfig))
        if (auto registry = registryFromConfigFile(*content)) return usable(*registry);

    // Without a runner or an npm program there is nothing left to ask.
    if (!context.runner || context.executable.empty()) return std::nullopt;
    try {
        return usable(context.run({"config", "get", "registry"}, {0}, {}).stdoutString());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace brindlewick
