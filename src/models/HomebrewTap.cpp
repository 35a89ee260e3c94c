/*
 * Converts a HomebrewTap to and from JSON and hashes it. Writing and reading use the same seven
 * keys, so a new field has to be added to both functions and to the hash. The equality operator is
 * defaulted and takes up a new field by itself.
 */
#include "models/HomebrewTap.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

void to_json(json& j, const HomebrewTap& tap) {
    j = json::object();
    j["name"] = tap.name;
    j["official"] = tap.official;
    j["builtIn"] = tap.builtIn;
    jsonio::putNullable(j, "remote", tap.remote);
    j["formulaCount"] = tap.formulaCount;
    j["caskCount"] = tap.caskCount;
    j["installedPackages"] = tap.installedPackages;
}

// Fills the tap field by field, so a failure at a later key leaves the earlier fields already
// overwritten.
void from_json(const json& j, HomebrewTap& tap) {
    tap.name = jsonio::required<std::string>(j, "name");
    tap.official = jsonio::required<bool>(j, "official");
    tap.builtIn = jsonio::required<bool>(j, "builtIn");
    tap.remote = jsonio::optional<std::string>(j, "remote");
    tap.formulaCount = jsonio::requiredInteger<std::int64_t>(j, "formulaCount");
    tap.caskCount = jsonio::requiredInteger<std::int64_t>(j, "caskCount");
    tap.installedPackages = jsonio::required<std::vector<std::string>>(j, "installedPackages");
}

} // namespace brindlewick

namespace {} // namespace

std::size_t std::hash<brindlewick::HomebrewTap>::operator()(const brindlewick::HomebrewTap& tap) const noexcept {
    std::size_t seed = std::hash<std::string>{}(tap.name);
    brindlewick::hashCombine(seed, tap.official);
    brindlewick::hashCombine(seed, tap.builtIn);
    // An absent remote is mixed in as the constant 1. A remote whose hash happened to be 1 would
    // merely collide, and equality would still tell the two apart.
    brindlewick::hashCombine(seed, tap.remote ? std::hash<std::string>{}(*tap.remote) : 1);
    brindlewick::hashCombine(seed, std::hash<std::int64_t>{}(tap.formulaCount));
    brindlewick::hashCombine(seed, std::hash<std::int64_t>{}(tap.caskCount));
    for (const auto& id : tap.installedPackages) brindlewick::hashCombine(seed, std::hash<std::string>{}(id));
    return seed;
}
