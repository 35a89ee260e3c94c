/*
 * Adds up the sizes of an app's leftovers, labels their categories and converts the report and its
 * items to and from JSON. The report's conversion handles its items through the item overloads,
 * and the total is computed from them each time, so it cannot drift from the list.
 */
#include "models/LeftoverReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

// Gives 0 for a report without items; items of 4096 and 8192 bytes give 12288. An item with an
// error adds only what could be measured, which makes the total a lower bound too.
std::int64_t LeftoverReport::totalBytes() const {
    std::int64_t total = 0;
    for (const auto& item : items) total += item.sizeBytes;
    return total;
}

// Labels that read the same in both languages are returned directly; only the others go through
// tr. The category other shares the final return.
std::string displayName(LeftoverReport::Item::Category category) {
    using Category = LeftoverReport::Item::Category;
    switch (category) {
    case Category::applicationSupport:
        return "Application Support";
    case Category::caches:
        return "Caches";
    case Category::preferences:
        return tr("Preferences", "Einstellungen");
    case Category::containers:
        return "Containers";
    case Category::groupContainers:
        return "Group Containers";
    case Category::savedState:
        return tr("Saved window state", "Fensterzustand");
    case Category::launchAgents:
        return "LaunchAgents";
    case Category::logs:
        return "Logs";
    case Category::webData:
        return tr("Web data", "Webdaten");
    case Category::other:
        break;
    }
    return tr("Other", "Sonstiges");
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(LeftoverReport::Item::Category)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(LeftoverReport::Item::Match)

void to_json(json& j, const LeftoverReport::Item& item) {
    j = json::object();
    j["path"] = item.path;
    j["category"] = item.category;
    j["match"] = item.match;
    j["sizeBytes"] = item.sizeBytes;
    jsonio::putNullable(j, "error", item.error);
}

// Match and category are read from their strings, so renaming one in the header's tables makes
// documents written before unreadable.
void from_json(const json& j, LeftoverReport::Item& item) {
    item.path = jsonio::required<std::string>(j, "path");
    item.category = jsonio::required<LeftoverReport::Item::Category>(j, "category");
    item.match = jsonio::required<LeftoverReport::Item::Match>(j, "match");
    item.sizeBytes = jsonio::requiredInteger<std::int64_t>(j, "sizeBytes");
    item.error = jsonio::optional<std::string>(j, "error");
}

void to_json(json& j, const LeftoverReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["name"] = report.name;
    jsonio::putNullable(j, "bundleID", report.bundleID);
    jsonio::putNullable(j, "appPath", report.appPath);
    j["appInstalled"] = report.appInstalled;
    j["items"] = report.items;
    // Written for the convenience of readers. from_json does not look at it, so a changed total in
    // a document has no effect on the loaded report.
    j["totalBytes"] = report.totalBytes();
    jsonio::putNullable(j, "error", report.error);
}

void from_json(const json& j, LeftoverReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.name = jsonio::required<std::string>(j, "name");
    report.bundleID = jsonio::optional<std::string>(j, "bundleID");
    report.appPath = jsonio::optional<std::string>(j, "appPath");
    report.appInstalled = jsonio::required<bool>(j, "appInstalled");
    report.items = jsonio::required<std::vector<LeftoverReport::Item>>(j, "items");
    // Nothing here checks that a report with an error has no items; whoever makes the report has
    // to keep that rule.
    report.error = jsonio::optional<std::string>(j, "error");
}

} // namespace brindlewick
