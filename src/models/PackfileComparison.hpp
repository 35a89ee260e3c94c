#pragma once
// What comparing two package lists found: two packfiles, or a packfile (or Brewfile) and this Mac. Built by
// PackfileComparer, printed by `compare` as text or as this record's JSON. No field is optional: every key
// is always written and required when reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/Packfile.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct PackfileComparison {
    struct Side {
        // The absolute path of a file, or the words for this Mac in the language in force.
        std::string label;
        // As recorded in that side's packfile.
        std::string hostname;
        Date exportedAt{};
        // The entries that took part, after the manager filter.
        std::int64_t packageCount = 0;

        friend bool operator==(const Side&, const Side&) = default;
    };

    // A package on both sides whose recorded versions differ as texts.
    struct VersionDifference {
        // Manager and display name of the left entry.
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string name;
        std::string leftId;
        // Differs from leftId when the two matched through a normalised key (brew:homebrew/core/wget and
        // brew:wget).
        std::string rightId;
        std::string leftVersion;
        std::string rightVersion;

        friend bool operator==(const VersionDifference&, const VersionDifference&) = default;
    };

    Side left;
    Side right;
    std::vector<Packfile::Entry> onlyLeft;
    std::vector<Packfile::Entry> onlyRight;
    std::vector<VersionDifference> differentVersions;
    // Left entries with a counterpart whose versions do not differ.
    std::int64_t sameCount = 0;

    // Nothing only on one side and no version difference; sameCount plays no part. Not written to JSON.
    bool isIdentical() const { return onlyLeft.empty() && onlyRight.empty() && differentVersions.empty(); }
};

void to_json(json& j, const PackfileComparison::Side& side);
void from_json(const json& j, PackfileComparison::Side& side);
void to_json(json& j, const PackfileComparison::VersionDifference& difference);
void from_json(const json& j, PackfileComparison::VersionDifference& difference);
void to_json(json& j, const PackfileComparison& comparison);
void from_json(const json& j, PackfileComparison& comparison);

} // namespace brindlewick

template <> struct std::hash<brindlewick::PackfileComparison::Side> {
    std::size_t operator()(const brindlewick::PackfileComparison::Side& side) const noexcept;
};
template <> struct std::hash<brindlewick::PackfileComparison::VersionDifference> {
    std::size_t operator()(const brindlewick::PackfileComparison::VersionDifference& difference) const noexcept;
};
