#pragma once
// Everything known about one installed package: the JSON document of `info <package-id> --json`. Absent
// manager state, dependents, usage, section sources and texts are written as null.
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/DetailSection.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"
#include "models/UsageEntry.hpp"

namespace brindlewick {

struct PackageDetails {
    PackageDetails(ManagedPackage package, std::optional<ManagerStatus> manager,
                   std::optional<std::vector<std::string>> dependents, std::optional<UsageEntry> usage,
                   std::vector<std::string> locations, std::vector<DetailSection> sections, Date generatedAt);

    ManagedPackage package;
    // Absent when the scan report holds no state for the package's manager.
    std::optional<ManagerStatus> manager;
    // Absent when the adapter's query failed or was not made; empty when nothing depends on it.
    std::optional<std::vector<std::string>> dependents;
    std::optional<UsageEntry> usage;
    // Each path once.
    std::vector<std::string> locations;
    std::vector<DetailSection> sections;
    Date generatedAt;

    static PackageDetails fromJSON(const json& j);
};

void to_json(json& j, const PackageDetails& details);

} // namespace brindlewick

namespace nlohmann {
template <> struct adl_serializer<brindlewick::PackageDetails> {
    static brindlewick::PackageDetails from_json(const json& j);
    static void to_json(json& j, const brindlewick::PackageDetails& details);
};
} // namespace nlohmann
