// SDKMAN: the versions of each candidate under candidates/<candidate>; the active one is where the
// candidate's link "current" points.
#include "core/adapters/sources/SDKAdapter.hpp"

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::vector<ManagedPackage> SDKAdapter::sdkman(const fs::path& root) {
    std::vector<ManagedPackage> packages;
    for (const auto& candidate : subdirectories(root / "candidates")) {
        fs::path folder = root / "candidates" / candidate;
        std::string destination = sdk::linkDestination(folder / "current");
        std::optional<std::string> current;
        if (!destination.empty()) current = sdk::lastComponent(destination);
        for (const auto& found : versions(folder))
            packages.push_back(entry(found, candidate, "SDKMAN", current && found.url.filename() == *current));
    }
    return packages;
}

} // namespace brindlewick
