// pyenv, and rbenv, which keeps the same layout: the versions under versions/, the global choice in the
// file "version".
#include "core/adapters/sources/SDKAdapter.hpp"

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::pyenvLayout(const fs::path& root, const std::string& tool,
                                                    const std::string& label) {
    auto found = versions(root / "versions");
    return sdk::entries(found, tool, label, sdk::resolveAll(lines(root / "version"), sdk::versionStrings(found)));
}

} // namespace brindlewick
