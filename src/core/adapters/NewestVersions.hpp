#pragma once
// Putting the newest versions an adapter learnt (from its manager or a registry) into its package records.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"

namespace brindlewick {

// Every package whose key has an entry in `newest` gets that entry as its latest version and is outdated
// when it is newer than the installed one. `key(package)` gives the key (a text, or nothing to pass the
// package over); without it the identifier is the key. Packages without an entry stay as they are.
template <class Key>
void applyNewest(std::vector<ManagedPackage>& packages, const std::map<std::string, std::string>& newest, Key key) {
    for (auto& package : packages) {
        std::optional<std::string> wanted = key(package);
        if (!wanted) continue;
        auto found = newest.find(*wanted);
        if (found == newest.end()) continue;
        package.latestVersion = found->second;
        package.isOutdated = VersionOrder::isNewer(found->second, package.installedVersion);
    }
}

inline void applyNewest(std::vector<ManagedPackage>& packages, const std::map<std::string, std::string>& newest) {
    applyNewest(packages, newest, [](const ManagedPackage& package) { return package.identifier(); });
}

} // namespace brindlewick
