/*
 * Converts a port's variants to JSON and back, the outer record passing its list to the converters
 * of the single variant, and hashes one variant in line with its equality.
 */
#include "models/PortVariants.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

void to_json(json& j, const PortVariants::Variant& variant) {
    j = json::object();
    j["name"] = variant.name;
    // Written as null when absent, so a variant object has the same five keys whether or not it is
    // described.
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

namespace {} // namespace

// Looks at the same fields as the defaulted equality, not just the name that id() returns: one
// variant hashes differently, as a rule, once isActive changes.
std::size_t std::hash<brindlewick::PortVariants::Variant>::operator()(
    const brindlewick::PortVariants::Variant& variant) const noexcept {
    std::size_t seed = std::hash<std::string>{}(variant.name);
    brindlewick::hashCombine(seed, variant.description ? std::hash<std::string>{}(*variant.description) : 1);
    brindlewick::hashCombine(seed, variant.isDefault);
    brindlewick::hashCombine(seed, variant.isActive);
    // Names are mixed in list order, which equality also respects, so the same conflicts in
    // another order make an unequal variant. An empty list leaves the seed as it is.
    for (const auto& name : variant.conflicts) brindlewick::hashCombine(seed, std::hash<std::string>{}(name));
    return seed;
}
