#include "models/PortVariants.hpp"

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

void to_json(json& j, const PortVariants::Variant& variant) {
    j = json::object();
    j["name"] = variant.name;
    jsonio::putNullable(j, "description", variant.description);
    j["isDefault"] = variant.isDefault;
    j["isActive"] = variant.isActive;
    j["conflicts"] = variant.conflicts;
}

void from_json(const json& j, PortVariants::Variant& variant) {
    variant.name = jsonio::required<std::string>(j, "name");
    variant.description = jsonio::optional<std::string>(j, "description");
    variant.isDefault = jsonio::required<bool>(j, "isDefault");
    variant.isActive = jsonio::required<bool>(j, "isActive");
    variant.conflicts = jsonio::required<std::vector<std::string>>(j, "conflicts");
}

void to_json(json& j, const PortVariants& variants) {
    j = json{{"packageId", variants.packageId}, {"name", variants.name}, {"variants", variants.variants}};
}

void from_json(const json& j, PortVariants& variants) {
    variants.packageId = jsonio::required<std::string>(j, "packageId");
    variants.name = jsonio::required<std::string>(j, "name");
    variants.variants = jsonio::required<std::vector<PortVariants::Variant>>(j, "variants");
}

} // namespace brindlewick

namespace {
void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t std::hash<brindlewick::PortVariants::Variant>::operator()(
    const brindlewick::PortVariants::Variant& variant) const noexcept {
    std::size_t seed = std::hash<std::string>{}(variant.name);
    mix(seed, variant.description ? std::hash<std::string>{}(*variant.description) : 1);
    mix(seed, variant.isDefault);
    mix(seed, variant.isActive);
    for (const auto& name : variant.conflicts)
        mix(seed, std::hash<std::string>{}(name));
    return seed;
}
