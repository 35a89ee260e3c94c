// nvm: the Node versions under versions/node; the default is its alias file "default", followed through
// "lts/" aliases.
#include "core/adapters/sources/SDKAdapter.hpp"

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// Reads one alias file and follows it while its first line starts with "lts/": default holds
// "lts/iron", alias/lts/iron holds "v20.11.0", and that is returned. The depth limit allows four
// files, so aliases that point at each other come to an end.
std::optional<std::string> SDKAdapter::nvmAlias(const std::string& name, const fs::path& root, int depth) {
    if (depth > 3) return std::nullopt;
    auto found = lines(root / "alias" / name);
    if (found.empty()) return std::nullopt;
    const std::string& first = found.front();
    if (!text::startsWith(first, "lts/")) return first;
    auto followed = nvmAlias(first, root, depth + 1);
    // A chain that breaks off, at a missing or empty file or at the limit, gives the plain word
    // "lts" instead of nothing.
    return followed ? followed : std::optional<std::string>("lts");
}

std::vector<ManagedPackage> SDKAdapter::nvm(const fs::path& root) {
    auto found = versions(root / "versions/node");
    std::set<std::string> active;
    if (auto selection = nvmAlias("default", root, 0))
        active = sdk::resolveAll({*selection}, sdk::versionStrings(found));
    return sdk::entries(found, "node", "nvm", active);
}

} // namespace brindlewick
