#pragma once
// Which versions of a package can be had: the document `versions --json` prints. Absent optionals are
// written as null; when reading, the optional keys may be missing or null and every other key is required.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct VersionList {
    struct Version {
        std::string version; // exactly as the manager writes it
        std::optional<Date> releasedAt;
        bool isInstalled = false;
        bool isActive = false;
        bool isPrerelease = false;
        bool isYanked = false;

        Version() = default;
        // Without an isPrerelease value it is taken from the version text (VersionOrder::isPrerelease); a
        // given value is kept even when the text says otherwise.
        Version(std::string version, std::optional<Date> releasedAt, bool isInstalled, bool isActive,
                std::optional<bool> isPrerelease, bool isYanked);

        friend bool operator==(const Version&, const Version&) = default;
    };

    std::string packageId;
    ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
    std::string identifier;
    std::optional<std::string> installedVersion;
    std::optional<std::string> latestVersion;
    std::vector<Version> versions; // newest first
    std::vector<std::string> alternatives;
    bool canSwitch = false;
    bool canReinstall = false;
    std::optional<std::string> previousVersion;
    std::optional<std::string> note; // already in the current language
    Date generatedAt{};
};

// Reading computes nothing: all four flags of a version are required.
void to_json(json& j, const VersionList::Version& version);
void from_json(const json& j, VersionList::Version& version);
void to_json(json& j, const VersionList& list);
void from_json(const json& j, VersionList& list);

} // namespace brindlewick

template <> struct std::hash<brindlewick::VersionList::Version> {
    std::size_t operator()(const brindlewick::VersionList::Version& version) const noexcept;
};
