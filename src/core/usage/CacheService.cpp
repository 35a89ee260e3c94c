/*
 * Measures the package managers' cache folders and lists or empties the npx cache under one home
 * folder. The sizes come from DiskUsageService's table and measuring, the npx entries from the
 * folders on disk and their package.json. Clearing starts from a fresh npx listing, settles the
 * whole choice first and only then renames entry by entry, checking each again just before its
 * move.
 */
#include "core/usage/CacheService.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include <sys/stat.h>

#include "core/platform/EntryDates.hpp"
#include "core/util/ConfinedPath.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "core/usage/DiskUsageService.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The hash matches by any beginning, a package only by its whole name, because "@" is added to the
// selector: "vite" chooses "vite@^5" but not "vite-node@1".
bool chosenBy(const NpxCacheList::Entry& entry, const std::string& selector) {
    if (text::startsWith(entry.hash, selector)) return true;
    return std::any_of(entry.packages.begin(), entry.packages.end(),
                       [&](const std::string& package) { return text::startsWith(package, selector + "@"); });
}

bool chosen(const NpxCacheList::Entry& entry, const std::vector<std::string>& selectors) {
    if (selectors.empty()) return true;
    // Asking per entry whether any selector fits keeps an entry from being chosen twice when two
    // selectors match it.
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const std::string& selector) { return chosenBy(entry, selector); });
}

} // namespace

CacheService::CacheService(fs::path home, std::function<Date()> now, StopToken stop)
    : home_(std::move(home)), now_(std::move(now)), stop_(std::move(stop)) {
    // Calling an empty std::function throws, so a missing clock is replaced once here and now_ can
    // be called freely.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

CacheSizes CacheService::sizes(const std::optional<std::set<ManagerKind>>& managers) const {
    std::vector<ManagerKind> kinds;
    // Each manager is taken once although it may have several rows: caches already returns all
    // rows of a kind, so a repeated kind would list its folders again.
    for (const auto& row : DiskUsageService::cacheLocations())
        if ((!managers || managers->count(row.manager)) &&
            std::find(kinds.begin(), kinds.end(), row.manager) == kinds.end())
            kinds.push_back(row.manager);
    std::vector<CacheSizes::Entry> entries;
    for (ManagerKind kind : kinds)
        for (const auto& cache : DiskUsageService::caches(kind, home_, stop_))
            entries.push_back({kind, cache.label, cache.path, cache.sizeBytes, cache.error});
    // The stable sort keeps table order among caches of equal size.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    return CacheSizes(now_(), std::move(entries));
}

std::vector<std::string> CacheService::npxPackages(const fs::path& folder) {
    auto text = TextFiles::readUTF8(folder / "package.json");
    if (!text) return {};
    auto parsed = BrindlewickJSON::parseOrNothing(*text);
    if (!parsed || !parsed->is_object()) return {};
    const json& document = *parsed;
    auto dependencies = document.find("dependencies");
    if (dependencies == document.end() || !dependencies->is_object()) return {};
    std::vector<std::string> packages;
    for (const auto& [name, range] : dependencies->items()) {
        // One value that is no string discards the whole list, not just that member, so a folder
        // is never described by part of its dependencies.
        if (!range.is_string()) return {};
        packages.push_back(name + "@" + range.get<std::string>());
    }
    std::sort(packages.begin(), packages.end());
    return packages;
}

NpxCacheList CacheService::npxEntries() const {
    std::vector<NpxCacheList::Entry> entries;
    for (const auto& name : FolderListing::visibleNames(npxFolder())) {
        fs::path item = npxFolder() / name;
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder is left out. The overload
        // with an error code reports a failure as a file type that is no directory instead of
        // throwing.
        if (!fs::is_directory(fs::symlink_status(item, error))) continue;
        // A folder that cannot be measured is still listed, with 0 bytes, so it can be chosen for
        // clearing.
        entries.push_back({name, npxPackages(item), item.string(),
                           AllocatedBytes::ofRegularFiles(item, stop_).value_or(0), platform::modificationDate(item)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    return NpxCacheList(std::move(entries));
}

CacheService::Cleared CacheService::clearNpx(const std::vector<std::string>& selectors, bool dryRun) const {
    Cleared result;
    std::vector<NpxCacheList::Entry> entries = npxEntries().entries;
    // Every selector is checked before anything is chosen: with one good and one mistyped selector
    // the run ends below with only the mistyped one reported and nothing moved.
    for (const auto& selector : selectors)
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const auto& entry) { return chosenBy(entry, selector); }) &&
            std::find(result.unmatched.begin(), result.unmatched.end(), selector) == result.unmatched.end())
            result.unmatched.push_back(selector);
    if (!result.unmatched.empty()) return result;
    for (auto& entry : entries)
        if (chosen(entry, selectors)) result.moved.push_back(std::move(entry));
    if (dryRun) return result;

    // From here on moved means really moved, so the choice is set aside and the list is filled
    // again as the renames succeed.
    std::vector<NpxCacheList::Entry> chosenEntries = std::move(result.moved);
    result.moved.clear();
    // Normalized by text alone, as each item is below, so that comparing the parent folder is not
    // upset by "." or ".." parts in the home path.
    fs::path cache = npxFolder().lexically_normal();
    fs::path trash = home_ / ".Trash";
    std::error_code error;
    fs::create_directories(trash, error);
    // Holds the Trash paths already used in this run; TrashDestination gets it with each request
    // for a name.
    std::set<fs::path> reserved;
    for (auto& entry : chosenEntries) {
        fs::path item = fs::path(entry.path).lexically_normal();
        struct stat info{};
        // Measuring may have taken long, so the entry is looked at again: it must lie directly in
        // the cache folder and be a real folder, which lstat tells because it does not follow a
        // link.
        bool inPlace = item.parent_path() == cache && ::lstat(item.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!inPlace) {
            result.notMoved.push_back(std::move(entry));
            continue;
        }
        // A folder on the way that became a link leaves the entry where it is; a Trash that cannot take it is
        // the run's error. A name taken between choosing and renaming gives way to the next free one.
        ActedPath planned = ActedPath::observed(item);
        if (ConfinedPaths::problem(planned, home_)) {
            result.notMoved.push_back(std::move(entry));
            continue;
        }
        // The entry joins moved only once the rename has returned. After a failure it appears in
        // neither list, only through its error, and the loop goes on with the next one.
        try {
            reserved.insert(ConfinedPaths::moveToTrash(planned, TrashDestination::path(item, now_(), home_, &reserved),
                                                       home_, now_()));
        } catch (const LocalizedError& error) {
            result.failures.push_back(error);
            continue;
        }
        result.moved.push_back(std::move(entry));
    }
    return result;
}

} // namespace brindlewick
