/*
 * Compares two packfiles and sorts their entries into those found on one side only, those with
 * different versions and a count of the same ones. For this, compare filters both sides, indexes
 * each by its match keys and looks up every kept entry in the index of the other side. The
 * filtered lists and indexes hold pointers into the packfiles, which must stay alive during the
 * call, while the result gets copies.
 */
#include "core/actions/PackfileComparer.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/actions/PackfileService.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

using Index = std::unordered_map<std::string, const Packfile::Entry*>;

std::vector<std::string> keysOf(const Packfile::Entry& entry) {
    return PackfileService::matchKeys(entry.manager, entry.identifier, entry.name);
}

std::vector<const Packfile::Entry*> filtered(const Packfile& packfile,
                                             const std::optional<std::set<ManagerKind>>& managers) {
    std::vector<const Packfile::Entry*> kept;
    for (const auto& entry : packfile.packages)
        if (!managers || managers->count(entry.manager)) kept.push_back(&entry);
    return kept;
}

// Each key maps to the first entry that has it.
Index index(const std::vector<const Packfile::Entry*>& entries) {
    Index result;
    for (const auto* entry : entries)
        for (auto& key : keysOf(*entry)) result.emplace(std::move(key), entry);
    return result;
}

PackfileComparison::Side side(const std::string& label, const Packfile& packfile, std::size_t count) {
    return {label, packfile.host.hostname, packfile.exportedAt, static_cast<std::int64_t>(count)};
}

// Stable sort by manager order, then by the lower-cased name (plain text order).
template <class T, class NameOf> void sortByManagerAndName(std::vector<T>& items, NameOf nameOf) {
    std::vector<std::pair<std::string, T>> keyed;
    keyed.reserve(items.size());
    // Both arguments are evaluated before the pair is built, so the name is read before the item
    // is moved away. Lower-casing here spares doing it in each comparison.
    for (auto& item : items) keyed.emplace_back(text::lowercased(nameOf(item)), std::move(item));
    // Names of one manager that differ only in case compare equal and keep their earlier order:
    // Git listed before git stays before it, and both precede Zlib.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.manager != b.second.manager) return a.second.manager < b.second.manager;
        return a.first < b.first;
    });
    items.clear();
    for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

} // namespace

PackfileComparison PackfileComparer::compare(const Packfile& left, const std::string& leftLabel, const Packfile& right,
                                             const std::string& rightLabel,
                                             const std::optional<std::set<ManagerKind>>& managers) {
    auto leftEntries = filtered(left, managers);
    auto rightEntries = filtered(right, managers);
    Index rightIndex = index(rightEntries);
    Index leftIndex = index(leftEntries);

    PackfileComparison comparison;
    // Several left entries can find the same right one. Each is counted on its own, so sameCount
    // is a number of left entries.
    for (const auto* entry : leftEntries) {
        const Packfile::Entry* counterpart = nullptr;
        // The keys are tried in the order matchKeys gives them, and the first hit decides.
        for (const auto& key : keysOf(*entry)) {
            auto found = rightIndex.find(key);
            if (found != rightIndex.end()) {
                counterpart = found->second;
                break;
            }
        }
        if (!counterpart) {
            comparison.onlyLeft.push_back(*entry);
        } else if (entry->version && counterpart->version && *entry->version != *counterpart->version) {
            // Needs a version on both sides; if either is missing, the pair counts as the same.
            // Both IDs are kept because matched entries may be spelled differently.
            comparison.differentVersions.push_back(
                {entry->manager, entry->name, entry->id(), counterpart->id(), *entry->version, *counterpart->version});
        } else {
            ++comparison.sameCount;
        }
    }
    // Matches were already recorded in the loop above, so this pass only asks whether any key is
    // known on the left.
    for (const auto* entry : rightEntries) {
        auto keys = keysOf(*entry);
        bool matched =
            std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return leftIndex.count(key); });
        if (!matched) comparison.onlyRight.push_back(*entry);
    }
    // The counts are taken after the filter, so they cover only the chosen managers.
    comparison.left = side(leftLabel, left, leftEntries.size());
    comparison.right = side(rightLabel, right, rightEntries.size());

    auto entryName = [](const Packfile::Entry& entry) -> const std::string& { return entry.name; };
    sortByManagerAndName(comparison.onlyLeft, entryName);
    sortByManagerAndName(comparison.onlyRight, entryName);
    sortByManagerAndName(
        comparison.differentVersions,
        [](const PackfileComparison::VersionDifference& difference) -> const std::string& { return difference.name; });
    return comparison;
}

} // namespace brindlewick
