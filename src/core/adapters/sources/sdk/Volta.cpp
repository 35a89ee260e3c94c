// Volta: the runtimes under tools/image with the choices of tools/user/platform.json, and the global
// packages whose manifests lie in tools/user/packages.
#include "core/adapters/sources/SDKAdapter.hpp"

#include <nlohmann/json.hpp>

#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/util/FolderListing.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::volta(const fs::path& root) {
    std::vector<ManagedPackage> packages;
    json platform = sdk::readJSONObject(root / "tools/user/platform.json");
    // contains keeps the lookup from adding a null "node" member to platform. A node value of
    // another type does no harm, as stringAt answers it with nothing.
    json node = platform.contains("node") ? platform["node"] : json::object();
    // The npm choice lies inside the node object, yarn and pnpm lie beside it. With "node":
    // {"runtime": "20.11.0", "npm": null} node 20.11.0 is active and no npm version is.
    std::map<std::string, std::optional<std::string>> selected{{"node", sdk::stringAt(node, "runtime")},
                                                               {"npm", sdk::stringAt(node, "npm")},
                                                               {"yarn", sdk::stringAt(platform, "yarn")},
                                                               {"pnpm", sdk::stringAt(platform, "pnpm")}};
    for (const char* tool : sdk::voltaRuntimes) {
        const auto& selection = selected[tool];
        for (const auto& found : versions(root / "tools/image" / tool))
            packages.push_back(entry(found, tool, "Volta", selection && *selection == found.version));
    }

    fs::path manifests = root / "tools/user/packages";
    for (const auto& file : FolderListing::visibleNames(manifests)) {
        if (!text::endsWith(file, ".json")) continue;
        json manifest = sdk::readJSONObject(manifests / file);
        auto name = sdk::stringAt(manifest, "name");
        auto version = sdk::stringAt(manifest, "version");
        // Both strings are needed for a package; a file that is no JSON object arrives here as an
        // empty one and is passed over too.
        if (!name || !version) continue;
        std::vector<std::string> bins;
        bool valid = true;
        // A missing or null "bins" is valid and means a package without commands. A value that is
        // no list, or a single element that is no string, drops the whole package and not just
        // that element.
        if (manifest.contains("bins") && !manifest["bins"].is_null()) {
            if (!manifest["bins"].is_array()) valid = false;
            for (const auto& bin : manifest["bins"]) {
                if (!bin.is_string())
                    valid = false;
                else
                    bins.push_back(bin.get<std::string>());
            }
        }
        if (!valid) continue;
        // A package Volta could not be handed by name, or whose folder would lie outside Volta's package
        // folder, is left out: it can never be acted on.
        if (!Operand::tryName(*name) || !Operand::tryPathInside(*name, root / "tools/image/packages")) continue;
        fs::path folder = root / "tools/image/packages" / *name;
        std::string programs = text::join(bins, ", ");
        std::string description = bins.empty() ? tr("global tool", "globales Tool")
                                               : tr("global tool: " + programs, "globales Tool: " + programs);
        // The commands are kept one per line for programs to read, while the description joins
        // them with commas for people. "active" is fixed to false, since platform.json is not
        // consulted for these packages.
        std::map<std::string, std::string> metadata{{"path", folder.string()},   {"tool", *name},
                                                    {"versionManager", "Volta"}, {"active", "false"},
                                                    {"voltaPackage", *name},     {"commands", text::join(bins, "\n")}};
        // The flag before the metadata asks about the parent folder, because removing or replacing
        // a folder needs write access to the directory that holds it.
        packages.emplace_back(ManagerKind::sdk, folder.string(), *name + " (Volta)", *version, std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, description, std::string(JSGlobal::npmWebsite) + "/package/" + *name,
                              platform::creationDate(folder, true), !WriteAccess::isWritable(folder.parent_path()),
                              std::move(metadata));
    }
    return packages;
}

// A volta found through the environment has priority. After that bin/volta in Volta's own folder
// is tried, which Roots works out from the same environment and home; nothing is returned if that
// is no executable file.
std::optional<fs::path> SDKAdapter::voltaExecutable(const std::map<std::string, std::string>& environment,
                                                    const fs::path& home) {
    ExecutableLocator locator(environment, std::vector<std::string>{});
    if (auto found = locator.locate("volta")) return found;
    fs::path own = Roots(home, environment).volta / "bin/volta";
    if (isExecutableFile(own)) return own;
    return std::nullopt;
}

} // namespace brindlewick
