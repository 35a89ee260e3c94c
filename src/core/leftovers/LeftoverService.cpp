/*
 * Turns typed text into an app, searches fixed Library folders for entries bearing its identifier
 * or name, and plans their moves to the Trash. What resolve() returns fits the parameters of
 * report(), which fills its items through find(); plan() then turns such a report into commands.
 * plan() is static and takes the Library folder again, checking each path against it instead of
 * relying on find() having produced the item. No file is moved here. How an item matched travels
 * with it, because plan() treats name matches differently from identifier matches.
 */
#include "core/leftovers/LeftoverService.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/process/CommandArguments.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "core/util/HomePaths.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using Category = LeftoverReport::Item::Category;
using Match = LeftoverReport::Item::Match;

namespace {

// Both sides of a comparison have to pass through here; a folded text compared with a raw one can
// miss an equal name.
std::string folded(std::string_view text) { return text::canonical(text::lowercased(text)); }

// Accepts lower-case digits only, so the caller lower-cases first, as find() does. Where the
// hyphens stand is not checked.
bool isHex36(std::string_view text) {
    if (text.size() != 36) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

// Ties a folder, relative to the Library folder, to the naming pattern used in it. The matchers
// compare exactly and their fixed suffixes are lower-case, so both arguments must arrive
// lower-cased. They are plain function pointers, so a new rule's lambda cannot capture anything.
struct BundleRule {
    const char* folder;
    Category category;
    // Whether an entry's lower-cased name `n` matches the lower-cased bundle identifier `b`.
    bool (*matches)(const std::string& n, const std::string& b);
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<BundleRule>& bundleRules() {
    static const std::vector<BundleRule> rules = {
        {"Application Support", Category::applicationSupport,
         [](const std::string& n, const std::string& b) { return n == b; }},
        {"Caches", Category::caches, [](const std::string& n, const std::string& b) { return n == b; }},
        {"Preferences", Category::preferences,
         [](const std::string& n, const std::string& b) { return n == b + ".plist"; }},
        {"Preferences/ByHost", Category::preferences,
         [](const std::string& n, const std::string& b) {
             // "<b>.<36 hex digits and hyphens>.plist": the host identifier of per-host preferences.
             std::string head = b + ".";
             std::string tail = ".plist";
             // The exact length comes first, so prefix and suffix cannot overlap and the 36
             // characters between them exist. For "org.example.app" the head has 16 characters and
             // the tail 6, so only names of 58 characters go on.
             if (n.size() != head.size() + 36 + tail.size()) return false;
             return text::startsWith(n, head) && text::endsWith(n, tail) &&
                    isHex36(std::string_view(n).substr(head.size(), 36));
         }},
        {"Containers", Category::containers, [](const std::string& n, const std::string& b) { return n == b; }},
        {"Group Containers", Category::groupContainers,
         [](const std::string& n, const std::string& b) {
             // The dot before the identifier marks a part boundary: "ab12cd34ef.org.example.app"
             // matches "org.example.app", while "myorg.example.app" does not.
             return n == b || text::endsWith(n, "." + b) || n == "group." + b;
         }},
        {"Saved Application State", Category::savedState,
         [](const std::string& n, const std::string& b) { return n == b + ".savedstate"; }},
        {"LaunchAgents", Category::launchAgents,
         [](const std::string& n, const std::string& b) { return n == b + ".plist"; }},
        {"Logs", Category::logs, [](const std::string& n, const std::string& b) { return n == b; }},
        {"HTTPStorages", Category::webData,
         [](const std::string& n, const std::string& b) { return n == b || n == b + ".binarycookies"; }},
        {"WebKit", Category::webData, [](const std::string& n, const std::string& b) { return n == b; }},
        {"Cookies", Category::webData,
         [](const std::string& n, const std::string& b) { return n == b + ".binarycookies"; }},
        {"Application Scripts", Category::other, [](const std::string& n, const std::string& b) { return n == b; }},
    };
    return rules;
}

// Needs no matcher, because find() applies one test in each of these folders: the whole folded
// entry name equals the whole folded app name.
struct NameRule {
    const char* folder;
    Category category;
};

const NameRule nameRules[] = {
    {"Application Support", Category::applicationSupport},
    {"Caches", Category::caches},
    {"Logs", Category::logs},
};

// Every entry name of the folder, hidden ones included; empty when it cannot be listed.
std::vector<std::string> entryNames(const fs::path& folder) {
    return FolderListing::list(folder, FolderListing::Hidden::included, FolderListing::Order::asListed).names;
}

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx). A
// precomposed "äö" is four bytes but counts as two, where size() would lift it over the minimum of
// three in find().
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Searches the whole name, not just its start, so prefixed entries such as "group.com.apple.notes"
// are caught too. Expects lower-cased text.
bool isApple(const std::string& lowerName) { return text::contains(lowerName, "com.apple."); }

} // namespace

// Judges the form only: "Editor.app" passes as well, which is why resolve() tests for paths before
// it asks here.
bool LeftoverService::looksLikeBundleID(const std::string& value) {
    if (!text::contains(value, ".") || text::contains(value, " ") || text::contains(value, "/")) return false;
    static const Regex pattern("^[A-Za-z0-9._-]+\\.[A-Za-z0-9._-]+$");
    return pattern.fullMatch(value);
}

LeftoverService::Resolved LeftoverService::resolve(const std::string& argument, const std::vector<fs::path>& roots,
                                                   const fs::path& home) {
    std::string value = argument;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front())) value.erase(value.begin());
    while (!value.empty() && blank(value.back())) value.pop_back();
    // Dropped after the trimming, so a blank in front of the prefix does not hide it.
    if (text::startsWith(value, "app:")) value.erase(0, 4);

    // Has to precede the identifier test, since a bundle file name has the form of an identifier
    // too.
    if (text::endsWith(value, ".app") || text::startsWith(value, "/")) {
        fs::path path(expandTilde(value, home));
        if (auto bundle = AppInventory::load(path, nullptr)) return {bundle->name, bundle->bundleID, bundle};
        // The bundle is gone or unreadable, so only its file name remains:
        // "/Applications/Editor.app" gives "Editor". Without an identifier, find() can then yield
        // name matches only.
        return {path.filename().stem().string(), std::nullopt, std::nullopt};
    }
    std::vector<AppBundle> apps = AppInventory::scan(roots, nullptr);
    // This branch returns in either case, so a text of this form is not compared with display
    // names.
    if (looksLikeBundleID(value)) {
        std::string wanted = folded(value);
        for (const auto& app : apps)
            if (app.bundleID && folded(*app.bundleID) == wanted) return {app.name, app.bundleID, app};
        // No installed app has the identifier. It is kept so that leftovers of a removed app can
        // still be found, and its last part serves as the name: "org.example.Editor" gives
        // "Editor".
        std::string name = value;
        for (const auto& part : text::split(value, ".", true)) name = part;
        return {name, value, std::nullopt};
    }
    std::string wanted = folded(value);
    for (const auto& app : apps) {
        std::string fileName = app.url.filename().string();
        // Cuts the four characters of ".app", so that "Editor" also finds Editor.app when its
        // display name differs. The first match in scan order wins.
        if (text::endsWith(fileName, ".app")) fileName.resize(fileName.size() - 4);
        if (folded(app.name) == wanted || folded(fileName) == wanted) return {app.name, app.bundleID, app};
    }
    return {value, std::nullopt, std::nullopt};
}

LeftoverService::LeftoverService(fs::path library, std::function<Date()> now)
    : library_(std::move(library)), now_(std::move(now)) {
    // Calling an empty std::function throws, so report() relies on a clock being set here.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

LeftoverReport LeftoverService::report(const std::string& name, const std::optional<std::string>& bundleID,
                                       const std::optional<AppBundle>& app) const {
    LeftoverReport report;
    report.generatedAt = now_();
    report.name = name;
    report.bundleID = bundleID;
    if (app) report.appPath = app->url.string();
    report.appInstalled = app.has_value();
    // The identifier is lower-cased for the test, and the final dot keeps "com.applesauce.editor"
    // from counting as Apple's. Returning before find() leaves the items empty, while the name and
    // app path are already filled in.
    if (bundleID && text::startsWith(text::lowercased(*bundleID), "com.apple.")) {
        report.error = tr("Apple's own apps and their files are left alone.",
                          "Apples eigene Apps und deren Dateien bleiben unangetastet.");
        return report;
    }
    report.items = find(name, bundleID);
    return report;
}

std::vector<LeftoverReport::Item> LeftoverService::find(const std::string& name,
                                                        const std::optional<std::string>& bundleID) const {
    // Keyed by full path, so an entry that fits both passes is listed and measured once. The
    // identifier pass must run first: its match is the one kept, and plan() would skip the same
    // entry as a name match unless asked to include those.
    std::map<std::string, LeftoverReport::Item> found;
    auto consider = [&](const std::string& folder, const std::string& entry, Category category, Match match) {
        fs::path path = library_ / folder / entry;
        std::error_code error;
        // Looks at the entry itself without following a link, so a dangling link still counts as a
        // leftover. An entry that vanished after the folder was listed is dropped.
        if (!fs::exists(fs::symlink_status(path, error))) return;
        if (found.count(path.string())) return;
        // A folder that could not be read whole (macOS asks before another app's container is read) is
        // listed with what could be counted, as the least it occupies, and says so.
        AllocatedBytes::Measured measured = AllocatedBytes::measureEverything(path);
        LeftoverReport::Item item{path.string(), category, match, measured.bytes, std::nullopt};
        if (!measured.complete) item.error = AllocatedBytes::incompleteError();
        found.emplace(path.string(), std::move(item));
    };
    // An empty identifier would reduce the patterns to bare suffixes, so that any Group Containers
    // entry ending in a dot would match.
    if (bundleID && !bundleID->empty()) {
        std::string b = text::lowercased(*bundleID);
        for (const auto& rule : bundleRules())
            for (const auto& entry : entryNames(library_ / rule.folder)) {
                std::string lower = text::lowercased(entry);
                if (!isApple(lower) && rule.matches(lower, b))
                    consider(rule.folder, entry, rule.category, Match::bundleID);
            }
    }
    std::string lowerName = folded(name);
    // Very short names would too easily equal an unrelated entry. Longer ones must match in full:
    // "Editor" does not find "Editor Helper".
    if (codePoints(lowerName) >= 3) {
        for (const auto& rule : nameRules)
            for (const auto& entry : entryNames(library_ / rule.folder)) {
                std::string lower = folded(entry);
                if (!isApple(lower) && lower == lowerName) consider(rule.folder, entry, rule.category, Match::name);
            }
    }
    std::vector<LeftoverReport::Item> items;
    for (auto& [path, item] : found) items.push_back(std::move(item));
    // Compares the categories' texts, not their positions in the enumeration, so reordering the
    // enumerators leaves the report's order alone. Paths are unique here, so the order is fully
    // determined.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        std::string ca = rawValue(a.category);
        std::string cb = rawValue(b.category);
        if (ca != cb) return ca < cb;
        return a.path < b.path;
    });
    return items;
}

std::int64_t LeftoverService::size(const fs::path& path) { return AllocatedBytes::ofEverything(path); }

ActionPlanner::Plan LeftoverService::plan(const LeftoverReport& report, bool includeNameMatches,
                                          const std::optional<std::set<std::string>>& only, const fs::path& library,
                                          const fs::path& home, Date now) {
    ActionPlanner::Plan plan;
    // Shared by every command of the plan; the name stands in when there is no identifier.
    std::string packageId = "leftovers:" + report.bundleID.value_or(report.name);
    // The closing slash keeps a sibling such as "Library2" from passing as inside "Library". The
    // folder is expected without a trailing slash of its own, which normalising would keep.
    std::string inside = library.lexically_normal().string() + "/";
    // Carried across all items, because no move has happened yet while planning:
    // Caches/org.example.app and Logs/org.example.app share a file name and need different places
    // in the Trash.
    std::set<fs::path> reserved;
    for (const auto& item : report.items) {
        // Items the caller did not choose leave no trace, unlike the ones below, which are
        // recorded as skipped with a reason. The path must equal the report's text exactly.
        if (only && !only->count(item.path)) continue;
        if (item.match == Match::name && !includeNameMatches) {
            plan.skipped.push_back({item.path,
                                    tr("only matches by name – pass --include-name-matches",
                                       "passt nur nach Name – --include-name-matches angeben"),
                                    std::nullopt});
            continue;
        }
        fs::path path(item.path);
        // Only what a search of the Library folder found is ever moved.
        bool climbs = std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
        // ".." is refused outright because normalising works on the text alone:
        // "Library/link/../x" becomes "Library/x", while the system would climb from the link's
        // target.
        if (climbs || !text::startsWith(path.lexically_normal().string(), inside) ||
            isApple(text::lowercased(path.filename().string()))) {
            plan.skipped.push_back(
                {item.path, tr("not found in the Library folder", "nicht im Library-Ordner gefunden"), std::nullopt});
            continue;
        }
        PlannedCommand command;
        try {
            fs::path destination = TrashDestination::path(path, now, home, &reserved);
            command.arguments = TrashDestination::moveArguments(path, destination);
            command.actsOn = {ActedPath::observed(path)};
        } catch (const LocalizedError& error) {
            // One item that cannot be planned costs only itself; its message becomes the reason
            // and the loop goes on.
            plan.skipped.push_back({item.path, error.message(), std::nullopt});
            continue;
        }
        command.manager = ManagerKind::app;
        command.executable = TrashDestination::mover;
        command.privilege = PrivilegeRequirement::none;
        command.packageIDs = {packageId};
        command.title = tr("Move " + item.path + " to the Trash", item.path + " in den Papierkorb legen");
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

} // namespace brindlewick
