#pragma once
// Putting the newest versions an adapter learnt (from its manager or a registry) into its package records.
// Each record says itself whether its newest version was checked (`outdatedChecked`): the adapter sets it
// where its look-up happens, so a look-up that failed for some packages leaves only those not checked, and a
// package no look-up asked about (an app without an update feed) is never "current".
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"

namespace brindlewick {

// The newest version learnt for the package: it is checked, and outdated when `newest` is newer than the
// installed version.
inline void takeNewest(ManagedPackage& package, std::string newest) {
    package.isOutdated = VersionOrder::isNewer(newest, package.installedVersion);
    package.latestVersion = std::move(newest);
    package.outdatedChecked = true;
}

// Every package whose key has an entry in `newest` takes that entry (takeNewest). `key(package)` gives the
// key (a text, or nothing to pass the package over); without it the identifier is the key. Packages without
// an entry stay as they are: not checked, unless something else checked them.
template <class Key>
void applyNewest(std::vector<ManagedPackage>& packages, const std::map<std::string, std::string>& newest, Key key) {
    for (auto& package : packages) {
        std::optional<std::string> wanted = key(package);
        if (!wanted) continue;
        auto found = newest.find(*wanted);
        if (found == newest.end()) continue;
        takeNewest(package, found->second);
    }
}

inline void applyNewest(std::vector<ManagedPackage>& packages, const std::map<std::string, std::string>& newest) {
    applyNewest(packages, newest, [](const ManagedPackage& package) { return package.identifier(); });
}

// For a manager's answer that covers the whole listing and names only the packages that are behind (an
// outdated list): every package was checked, the ones it names take their newest version.
inline void applyOutdatedList(std::vector<ManagedPackage>& packages, const std::map<std::string, std::string>& newest) {
    for (auto& package : packages) package.outdatedChecked = true;
    applyNewest(packages, newest);
}

} // namespace brindlewick
