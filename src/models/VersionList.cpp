/*
 * Works out a version's pre-release flag at construction, turns single versions and the list
 * around them into JSON and back, and hashes a single version. Writing a list converts its
 * versions through the overload for one version, so each pair of functions has to agree on its
 * keys. A flag worked out by the constructor is stored and written like the others, and reading
 * takes it as it stands.
 */
#include "models/VersionList.hpp"

#include <utility>

#include "models/BrindlewickJSON.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

// Members are initialised in the order they are declared, so the text is already in this->version
// when the pre-release test runs. The parameter of the same name has been moved from by then and
// must not be read. Without a given flag "2.0.0-beta" becomes a pre-release; an explicit false
// keeps it a release.
VersionList::Version::Version(std::string version, std::optional<Date> releasedAt, bool isInstalled, bool isActive,
                              std::optional<bool> isPrerelease, bool isYanked)
    : version(std::move(version)), releasedAt(releasedAt), isInstalled(isInstalled), isActive(isActive),
      isPrerelease(isPrerelease ? *isPrerelease : VersionOrder::isPrerelease(this->version)), isYanked(isYanked) {}

void to_json(json& j, const VersionList::Version& version) {
    j = json::object();
    j["version"] = version.version;
    jsonio::putNullable(j, "releasedAt", version.releasedAt);
    j["isInstalled"] = version.isInstalled;
    j["isActive"] = version.isActive;
    j["isPrerelease"] = version.isPrerelease;
    j["isYanked"] = version.isYanked;
}

void from_json(const json& j, VersionList::Version& version) {
    version.version = jsonio::required<std::string>(j, "version");
    version.releasedAt = jsonio::optional<Date>(j, "releasedAt");
    version.isInstalled = jsonio::required<bool>(j, "isInstalled");
    version.isActive = jsonio::required<bool>(j, "isActive");
    version.isPrerelease = jsonio::required<bool>(j, "isPrerelease");
    version.isYanked = jsonio::required<bool>(j, "isYanked");
}

void to_json(json& j, const VersionList& list) {
    j = json::object();
    j["packageId"] = list.packageId;
    j["manager"] = list.manager;
    j["identifier"] = list.identifier;
    jsonio::putNullable(j, "installedVersion", list.installedVersion);
    jsonio::putNullable(j, "latestVersion", list.latestVersion);
    // Each element goes through the to_json for a single version; an empty vector becomes an empty
    // array, not null.
    j["versions"] = list.versions;
    j["alternatives"] = list.alternatives;
    j["canSwitch"] = list.canSwitch;
    j["canReinstall"] = list.canReinstall;
    jsonio::putNullable(j, "previousVersion", list.previousVersion);
    jsonio::putNullable(j, "note", list.note);
    j["generatedAt"] = list.generatedAt;
}

// Members are replaced one after another, so a read that fails partway leaves the earlier ones
// already overwritten.
void from_json(const json& j, VersionList& list) {
    list.packageId = jsonio::required<std::string>(j, "packageId");
    list.manager = jsonio::required<ManagerKind>(j, "manager");
    list.identifier = jsonio::required<std::string>(j, "identifier");
    list.installedVersion = jsonio::optional<std::string>(j, "installedVersion");
    list.latestVersion = jsonio::optional<std::string>(j, "latestVersion");
    list.versions = jsonio::required<std::vector<VersionList::Version>>(j, "versions");
    list.alternatives = jsonio::required<std::vector<std::string>>(j, "alternatives");
    list.canSwitch = jsonio::required<bool>(j, "canSwitch");
    list.canReinstall = jsonio::required<bool>(j, "canReinstall");
    list.previousVersion = jsonio::optional<std::string>(j, "previousVersion");
    list.note = jsonio::optional<std::string>(j, "note");
    list.generatedAt = jsonio::required<Date>(j, "generatedAt");
}

} // namespace brindlewick

// Covers the same six fields as the defaulted equality, so equal versions get equal hashes.
std::size_t std::hash<brindlewick::VersionList::Version>::operator()(
    const brindlewick::VersionList::Version& version) const noexcept {
    std::size_t seed = std::hash<std::string>{}(version.version);
    // A missing date contributes a fixed number in place of its tick count.
    brindlewick::hashCombine(seed, version.releasedAt ? std::hash<long long>{}(static_cast<long long>(
                                                            version.releasedAt->time_since_epoch().count()))
                                                      : 0x2545f491U);
    brindlewick::hashCombine(seed, version.isInstalled ? 1 : 2);
    brindlewick::hashCombine(seed, version.isActive ? 1 : 2);
    brindlewick::hashCombine(seed, version.isPrerelease ? 1 : 2);
    brindlewick::hashCombine(seed, version.isYanked ? 1 : 2);
    return seed;
}
