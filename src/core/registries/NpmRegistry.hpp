#pragma once
// Where npm's registry is. The tool never names the public registry itself: it asks the same places npm
// asks, so a company mirror or a test registry configured for npm is used by the tool as well.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick {

struct ManagerContext;

namespace NpmRegistry {

// The registry's base address without a trailing "/", taken from the first of:
// 1. `npm_config_registry` (npm also reads it upper-case) in the tool's environment, when not empty;
// 2. the `registry` line of the user's npm configuration file (`NPM_CONFIG_USERCONFIG`, else ".npmrc" in
//    the home folder);
// 3. `npm config get registry`, run through the context (its executable is npm).
// Nothing when the context has no outside world or none of them names an http(s) address. Never fails.
std::optional<std::string> baseAddress(const ManagerContext& context);

// The same lookup for callers without a manager context: `environment` and `home` stand for the tool's
// environment and home folder; `askNpm` gives what `npm config get registry` prints and is called only when
// neither of the first two sources names an address.
std::optional<std::string> baseAddress(const std::map<std::string, std::string>& environment,
                                       const std::filesystem::path& home,
                                       const std::function<std::optional<std::string>()>& askNpm);

// The value of the first `registry` key of an npm configuration file (ini lines, ";" and "#" comments,
// blanks around "=" and surrounding quotes allowed); nothing when there is none.
std::optional<std::string> registryFromConfigFile(std::string_view text);

} // namespace NpmRegistry
} // namespace brindlewick
