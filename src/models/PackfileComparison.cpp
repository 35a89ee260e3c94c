/*
 * Converts the result of a comparison to JSON and back, and hashes its two nested record types.
 * The outer record is handled by handing its sides, entries and version differences to their own
 * converters; those for the entries belong to Packfile::Entry. Each writer builds its object in
 * one braced list, which works because no field here is optional. A new field needs its key in
 * both directions and, in a nested type, a place in the hash.
 */
#include "models/PackfileComparison.hpp"

#include <functional>

#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

void to_json(json& j, const PackfileComparison::Side& side) {
    // nlohmann turns a braced list into an object only when each element is a pair that starts
    // with a string; one element of another shape would make the whole list an array.
    j = json{{"label", side.label},
             {"hostname", side.hostname},
             {"exportedAt", side.exportedAt},
             {"packageCount", side.packageCount}};
}

void from_json(const json& j, PackfileComparison::Side& side) {
    side.label = jsonio::required<std::string>(j, "label");
    side.hostname = jsonio::required<std::string>(j, "hostname");
    side.exportedAt = jsonio::required<Date>(j, "exportedAt");
    side.packageCount = jsonio::requiredInteger<std::int64_t>(j, "packageCount");
}

void to_json(json& j, const PackfileComparison::VersionDifference& difference) {
    j = json{{"manager", difference.manager},         {"name", difference.name},
             {"leftId", difference.leftId},           {"rightId", difference.rightId},
             {"leftVersion", difference.leftVersion}, {"rightVersion", difference.rightVersion}};
}

void from_json(const json& j, PackfileComparison::VersionDifference& difference) {
    difference.manager = jsonio::required<ManagerKind>(j, "manager");
    difference.name = jsonio::required<std::string>(j, "name");
    difference.leftId = jsonio::required<std::string>(j, "leftId");
    difference.rightId = jsonio::required<std::string>(j, "rightId");
    difference.leftVersion = jsonio::required<std::string>(j, "leftVersion");
    difference.rightVersion = jsonio::required<std::string>(j, "rightVersion");
}

void to_json(json& j, const PackfileComparison& comparison) {
    j = json{{"left", comparison.left},
             {"right", comparison.right},
             {"onlyLeft", comparison.onlyLeft},
             {"onlyRight", comparison.onlyRight},
             {"differentVersions", comparison.differentVersions},
             {"sameCount", comparison.sameCount}};
}

void from_json(const json& j, PackfileComparison& comparison) {
    comparison.left = jsonio::required<PackfileComparison::Side>(j, "left");
    comparison.right = jsonio::required<PackfileComparison::Side>(j, "right");
    comparison.onlyLeft = jsonio::required<std::vector<Packfile::Entry>>(j, "onlyLeft");
    comparison.onlyRight = jsonio::required<std::vector<Packfile::Entry>>(j, "onlyRight");
    // Order is kept in both directions, as for onlyLeft and onlyRight, because JSON arrays and
    // vectors are both ordered.
    comparison.differentVersions =
        jsonio::required<std::vector<PackfileComparison::VersionDifference>>(j, "differentVersions");
    comparison.sameCount = jsonio::requiredInteger<std::int64_t>(j, "sameCount");
}

} // namespace brindlewick

namespace {} // namespace

// Uses the four fields that the defaulted equality compares, so equal sides hash alike.
std::size_t std::hash<brindlewick::PackfileComparison::Side>::operator()(
    const brindlewick::PackfileComparison::Side& side) const noexcept {
    std::size_t seed = std::hash<std::string>{}(side.label);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(side.hostname));
    // The date enters as its tick count since the epoch. The cast to long long fixes the type
    // being hashed, whatever type the clock counts in.
    brindlewick::hashCombine(
        seed, std::hash<long long>{}(static_cast<long long>(side.exportedAt.time_since_epoch().count())));
    brindlewick::hashCombine(seed, std::hash<std::int64_t>{}(side.packageCount));
    return seed;
}

// Covers the manager and the five texts, which are the fields equality compares. Both IDs take
// part because they can differ for one package, as with brew:homebrew/core/wget and brew:wget.
std::size_t std::hash<brindlewick::PackfileComparison::VersionDifference>::operator()(
    const brindlewick::PackfileComparison::VersionDifference& difference) const noexcept {
    std::size_t seed = static_cast<std::size_t>(difference.manager);
    // The loop runs over pointers to the members, so no string is copied; a list of std::string
    // values would copy all five and could allocate inside a noexcept function.
    for (const std::string* field :
         {&difference.name, &difference.leftId, &difference.rightId, &difference.leftVersion, &difference.rightVersion})
        brindlewick::hashCombine(seed, std::hash<std::string>{}(*field));
    return seed;
}
