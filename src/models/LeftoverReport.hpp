#pragma once
// What an application left in the user's Library folder: one report per looked-up app with one item per
// file or folder found (the document of `leftovers --json`). Every key is written; absent values as null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct LeftoverReport {
    struct Item {
        enum class Category {
            applicationSupport,
            caches,
            preferences,
            containers,
            groupContainers,
            savedState,
            launchAgents,
            logs,
            webData,
            other,
        };
        enum class Match { bundleID, name };

        // Absolute path as listed in its Library folder: never abbreviated, links not resolved.
        std::string path;
        Category category = Category::other;
        Match match = Match::bundleID;
        // Allocated bytes including everything inside a folder.
        std::int64_t sizeBytes = 0;
        // Set when not everything inside could be read: `sizeBytes` is then the least the item occupies.
        // Always written, null when absent.
        std::optional<std::string> error;

        bool operator==(const Item&) const = default;
    };

    Date generatedAt;
    std::string name;
    std::optional<std::string> bundleID;
    // Present only when an installed bundle was found.
    std::optional<std::string> appPath;
    bool appInstalled = false;
    // Ordered by category raw value, then path.
    std::vector<Item> items;
    // Why the app is not examined, in the language of the moment the report was made; items are empty then.
    std::optional<std::string> error;

    // The sum of the items' sizes; never stored.
    std::int64_t totalBytes() const;
};

// The label of the Kind column in the current language ("Preferences" / "Einstellungen").
std::string displayName(LeftoverReport::Item::Category category);

template <> struct EnumStrings<LeftoverReport::Item::Category> {
    static constexpr std::array<std::pair<LeftoverReport::Item::Category, const char*>, 10> table{{
        {LeftoverReport::Item::Category::applicationSupport, "applicationSupport"},
        {LeftoverReport::Item::Category::caches, "caches"},
        {LeftoverReport::Item::Category::preferences, "preferences"},
        {LeftoverReport::Item::Category::containers, "containers"},
        {LeftoverReport::Item::Category::groupContainers, "groupContainers"},
        {LeftoverReport::Item::Category::savedState, "savedState"},
        {LeftoverReport::Item::Category::launchAgents, "launchAgents"},
        {LeftoverReport::Item::Category::logs, "logs"},
        {LeftoverReport::Item::Category::webData, "webData"},
        {LeftoverReport::Item::Category::other, "other"},
    }};
};

template <> struct EnumStrings<LeftoverReport::Item::Match> {
    static constexpr std::array<std::pair<LeftoverReport::Item::Match, const char*>, 2> table{{
        {LeftoverReport::Item::Match::bundleID, "bundleID"},
        {LeftoverReport::Item::Match::name, "name"},
    }};
};

BRINDLEWICK_JSON_ENUM(LeftoverReport::Item::Category)
BRINDLEWICK_JSON_ENUM(LeftoverReport::Item::Match)

void to_json(json& j, const LeftoverReport::Item& item);
void from_json(const json& j, LeftoverReport::Item& item);
void to_json(json& j, const LeftoverReport& report);
void from_json(const json& j, LeftoverReport& report);

} // namespace brindlewick
