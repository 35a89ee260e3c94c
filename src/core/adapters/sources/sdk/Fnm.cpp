// fnm: the Node versions under node-versions in each of its folders (the same folder once); the default
// is where aliases/default links to.
#include "core/adapters/sources/SDKAdapter.hpp"

#include <set>

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::fnm(const std::vector<fs::path>& folders) {
    std::vector<ManagedPackage> packages;
    std::set<fs::path> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        // Resolving links gives one key to a folder reached by two routes, whose versions would
        // otherwise be listed twice. canonical fails for a folder that does not exist; the
        // cleaned-up path then serves as the key.
        fs::path canonical = fs::canonical(folder, error);
        if (error) canonical = folder.lexically_normal();
        if (!seen.insert(canonical).second) continue;
        std::optional<std::string> defaultName;
        std::string destination = sdk::linkDestination(folder / "aliases/default");
        if (!destination.empty()) {
            // A relative link counts from aliases, where it lies; an absolute one replaces the
            // left side of the join. "../node-versions/v20.11.0/installation" ends in
            // "installation", so the name is taken one level up: v20.11.0.
            fs::path target = (folder / "aliases" / destination).lexically_normal();
            // A destination written with a trailing slash has an empty last component, which is
            // cut off before the name is read.
            if (!target.has_filename()) target = target.parent_path();
            defaultName = target.filename() == "installation" ? target.parent_path().filename().string()
                                                              : target.filename().string();
        }
        for (const auto& found : versions(folder / "node-versions"))
            packages.push_back(entry(found, "node", "fnm", defaultName && found.url.filename() == *defaultName));
    }
    return packages;
}

} // namespace brindlewick
