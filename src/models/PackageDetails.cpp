#include "models/PackageDetails.hpp"

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

PackageDetails::PackageDetails(ManagedPackage package, std::optional<ManagerStatus> manager,
                               std::optional<std::vector<std::string>> dependents,
                               std::optional<UsageEntry> usage, std::vector<std::string> locations,
                               std::vector<DetailSection> sections, Date generatedAt)
    : package(std::move(package)), manager(std::move(manager)), dependents(std::move(dependents)),
      usage(std::move(usage)), locations(std::move(locations)), sections(std::move(sections)),
      generatedAt(generatedAt) {}

PackageDetails PackageDetails::fromJSON(const json& j) {
    return PackageDetails(
        ManagedPackage::fromJSON(jsonio::member(j, "package")), jsonio::optional<ManagerStatus>(j, "manager"),
        jsonio::optional<std::vector<std::string>>(j, "dependents"), jsonio::optional<UsageEntry>(j, "usage"),
        jsonio::required<std::vector<std::string>>(j, "locations"),
        jsonio::required<std::vector<DetailSection>>(j, "sections"),
        jsonio::required<Date>(j, "generatedAt"));
}

void to_json(json& j, const DetailSection::Field& field) {
    j = json::object();
    j["key"] = field.key;
    j["value"] = field.value;
}

void from_json(const json& j, DetailSection::Field& field) {
    field.key = jsonio::required<std::string>(j, "key");
    field.value = jsonio::required<std::string>(j, "value");
}

void to_json(json& j, const DetailSection& section) {
    j = json::object();
    j["title"] = section.title;
    jsonio::putNullable(j, "source", section.source);
    j["fields"] = section.fields;
    jsonio::putNullable(j, "text", section.text);
}

void from_json(const json& j, DetailSection& section) {
    section.title = jsonio::required<std::string>(j, "title");
    section.source = jsonio::optional<std::string>(j, "source");
    section.fields = jsonio::required<std::vector<DetailSection::Field>>(j, "fields");
    section.text = jsonio::optional<std::string>(j, "text");
}

void to_json(json& j, const PackageDetails& details) {
    j = json::object();
    j["package"] = details.package;
    jsonio::putNullable(j, "manager", details.manager);
    jsonio::putNullable(j, "dependents", details.dependents);
    jsonio::putNullable(j, "usage", details.usage);
    j["locations"] = details.locations;
    j["sections"] = details.sections;
    j["generatedAt"] = details.generatedAt;
}

} // namespace brindlewick

brindlewick::PackageDetails nlohmann::adl_serializer<brindlewick::PackageDetails>::from_json(const json& j) {
    return brindlewick::PackageDetails::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::PackageDetails>::to_json(json& j, const brindlewick::PackageDetails& details) {
    brindlewick::to_json(j, details);
}
