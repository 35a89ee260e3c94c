// GHCup: the versions of GHC and the Haskell language server under ~/.ghcup; the active one is where
// its program in bin links to.
#include "core/adapters/sources/SDKAdapter.hpp"

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::ghcup(const fs::path& root) {
    static const std::pair<const char*, const char*> programs[] = {{"ghc", "ghc"},
                                                                   {"hls", "haskell-language-server-wrapper"}};
    std::vector<ManagedPackage> packages;
    for (const auto& [tool, program] : programs) {
        std::string destination = sdk::linkDestination(root / "bin" / program);
        for (const auto& found : versions(root / tool)) {
            bool active = !destination.empty() &&
                          (text::contains(destination, "/" + std::string(tool) + "/" + found.version + "/") ||
                           text::endsWith(destination, "-" + found.version));
            packages.push_back(entry(found, tool, "GHCup", active));
        }
    }
    return packages;
}

} // namespace brindlewick
