// juliaup: the julia-<version> folders of its data folder, the default channel from juliaup.json.
#include "core/adapters/sources/SDKAdapter.hpp"

#include <nlohmann/json.hpp>

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::juliaup(const fs::path& root) {
    std::vector<std::string> folders;
    for (const auto& name : subdirectories(root))
        if (text::startsWith(name, "julia-")) folders.push_back(name);
    // Without a julia- folder there is nothing to mark, so juliaup.json is not read at all.
    if (folders.empty()) return {};
    json document = sdk::readJSONObject(root / "juliaup.json");
    std::optional<std::string> defaultVersion;
    // Two steps lead to the version: "Default" names a channel such as "release", and that
    // channel's entry under InstalledChannels holds "Version". If either step fails, no folder is
    // marked active.
    if (auto channel = sdk::stringAt(document, "Default")) {
        auto installed = document.find("InstalledChannels");
        if (installed != document.end() && installed->is_object()) {
            auto found = installed->find(*channel);
            if (found != installed->end()) defaultVersion = sdk::stringAt(*found, "Version");
        }
    }
    std::vector<ManagedPackage> packages;
    for (const auto& name : folders) {
        // Skips the six characters of "julia-" and drops the build after "+": "julia-1.10.4+0.x64"
        // gives 1.10.4.
        auto parts = text::split(name.substr(6), "+", true);
        std::string version = parts.empty() ? std::string() : parts.front();
        // The "+" added to the prefix keeps 1.10.1 from matching a default of "1.10.10+0.x64"; an
        // entry without a build must be equal.
        bool active =
            defaultVersion && (*defaultVersion == version || text::startsWith(*defaultVersion, version + "+"));
        packages.push_back(entry({version, root / name}, "julia", "juliaup", active));
    }
    return packages;
}

} // namespace brindlewick
