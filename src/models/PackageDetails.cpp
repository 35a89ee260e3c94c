/*
 * Builds the details of one package and converts them to and from JSON. Reading gathers all the
 * values first and passes them to the constructor, as the type cannot be default-constructed; the
 * serializer at the end hands the json library's calls on to the same two functions.
 */
#include "models/PackageDetails.hpp"

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

PackageDetails::PackageDetails(ManagedPackage package, std::optional<ManagerStatus> manager,
                               std::optional<std::vector<std::string>> dependents, std::optional<UsageEntry> usage,
                               std::vector<std::string> locations, std::vector<DetailSection> sections,
                               Date generatedAt)
    : package(std::move(package)), manager(std::move(manager)), dependents(std::move(dependents)),
      usage(std::move(usage)), locations(std::move(locations)), sections(std::move(sections)),
      generatedAt(generatedAt) {}

// The constructor's arguments are evaluated in no fixed order, so do not rely on which key is
// reported when several are bad.
PackageDetails PackageDetails::fromJSON(const json& j) {
    return PackageDetails(
        ManagedPackage::fromJSON(jsonio::member(j, "package")), jsonio::optional<ManagerStatus>(j, "manager"),
        jsonio::optional<std::vector<std::string>>(j, "dependents"), jsonio::optional<UsageEntry>(j, "usage"),
        jsonio::required<std::vector<std::string>>(j, "locations"),
        jsonio::required<std::vector<DetailSection>>(j, "sections"), jsonio::required<Date>(j, "generatedAt"));
}

void to_json(json& j, const PackageDetails& details) {
    j = json::object();
    j["package"] = details.package;
    jsonio::putNullable(j, "manager", details.manager);
    // Null and an empty array differ here: null means the dependents are unknown, [] that there
    // are none.
    jsonio::putNullable(j, "dependents", details.dependents);
    jsonio::putNullable(j, "usage", details.usage);
    j["locations"] = details.locations;
    j["sections"] = details.sections;
    j["generatedAt"] = details.generatedAt;
}

} // namespace brindlewick

// The by-value form lets the library's get work without a default constructor.
brindlewick::PackageDetails nlohmann::adl_serializer<brindlewick::PackageDetails>::from_json(const json& j) {
    return brindlewick::PackageDetails::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::PackageDetails>::to_json(json& j,
                                                                    const brindlewick::PackageDetails& details) {
    brindlewick::to_json(j, details);
}
