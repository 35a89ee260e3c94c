/*
 * Turns a scan report into disk usage per manager. For each package analyze starts a task that
 * runs size, which splits the bytes into current and old; the results are added up per manager in
 * the calling thread. The cache folders from the fixed table are measured afterwards, one manager
 * after the other, and the managers are then sorted by total. Folders that could not be read whole
 * travel along as names and end up in the manager's error text.
 */
#include "core/usage/DiskUsageService.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/actions/CleanupScope.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

const std::vector<DiskUsageService::CacheLocation>& DiskUsageService::cacheLocations() {
    // Row order is the order in which caches are listed. Folders must stay relative: joining an
    // absolute path to the home folder with "/" would replace the home folder. Two rows may share
    // a label, as for uv, since each cache also carries its path.
    static const std::vector<CacheLocation> table = {
        {ManagerKind::brew, "Downloads", "Library/Caches/Homebrew"},
        {ManagerKind::npm, "npm cache", ".npm/_cacache"},
        {ManagerKind::npm, "npx", ".npm/_npx"},
        {ManagerKind::pnpm, "Store", "Library/pnpm/store"},
        {ManagerKind::pnpm, "Cache", "Library/Caches/pnpm"},
        {ManagerKind::yarn, "Cache", "Library/Caches/Yarn"},
        {ManagerKind::bun, "Cache", ".bun/install/cache"},
        {ManagerKind::deno, "Cache", "Library/Caches/deno"},
        {ManagerKind::pip, "Cache", "Library/Caches/pip"},
        {ManagerKind::uv, "Cache", ".cache/uv"},
        {ManagerKind::uv, "Cache", "Library/Caches/uv"},
        {ManagerKind::cargo, "Registry downloads", ".cargo/registry/cache"},
        {ManagerKind::cargo, "Registry sources", ".cargo/registry/src"},
        {ManagerKind::cargo, "Git checkouts", ".cargo/git"},
        {ManagerKind::go, "Build cache", "Library/Caches/go-build"},
        {ManagerKind::go, "Module cache", "go/pkg/mod/cache"},
        {ManagerKind::composer, "Cache", ".composer/cache"},
        {ManagerKind::composer, "Cache", "Library/Caches/composer"},
        {ManagerKind::dotnet, "NuGet packages", ".nuget/packages"},
        {ManagerKind::cpan, "Build folder", ".cpanm/work"},
        {ManagerKind::cpan, "CPAN build", ".cpan/build"},
        {ManagerKind::luarocks, "Cache", ".cache/luarocks"},
        {ManagerKind::opam, "Download cache", ".opam/download-cache"},
        {ManagerKind::conda, "Packages", ".conda/pkgs"},
        {ManagerKind::pixi, "Cache", "Library/Caches/rattler"},
    };
    return table;
}

DiskUsageService::DiskUsageService(ActionPlanner planner, fs::path home)
    : planner_(std::move(planner)), home_(std::move(home)) {}

std::vector<DiskUsageReport::Cache> DiskUsageService::caches(ManagerKind manager) const {
    return caches(manager, home_);
}

std::vector<DiskUsageReport::Cache> DiskUsageService::caches(ManagerKind manager, const fs::path& home,
                                                             StopToken stop) {
    std::vector<DiskUsageReport::Cache> found;
    std::set<fs::path> seen;
    for (const auto& row : cacheLocations()) {
        if (row.manager != manager) continue;
        fs::path folder = home / row.folder;
        // A folder that two rows of one manager name is measured and listed only once.
        if (!seen.insert(folder).second) continue;
        // A folder that could not be read whole is listed with what could be counted, as the least it takes.
        auto measured = AllocatedBytes::measureRegularFiles(folder, stop);
        // Left out are missing folders and those fully read with nothing in them. One that could
        // not be read whole stays even at 0 bytes, so that its error is shown.
        if (!measured || (measured->complete && measured->bytes <= 0)) continue;
        DiskUsageReport::Cache cache{row.label, folder.string(), measured->bytes, std::nullopt};
        if (!measured->complete) cache.error = AllocatedBytes::incompleteError();
        found.push_back(std::move(cache));
    }
    return found;
}

DiskUsageService::PackageSize DiskUsageService::size(const ManagedPackage& package,
                                                     const PackageManagerAdapter* adapter,
                                                     const std::optional<fs::path>& executable, StopToken stop) {
    // A folder that could not be read whole counts with what could be counted, and is named.
    std::vector<std::string> unread;
    // Notes an incompletely read path in unread as a side effect, so the returns below must come
    // after the measuring whose gaps they report.
    auto measure = [&stop, &unread](const fs::path& path) -> std::optional<std::int64_t> {
        auto measured = AllocatedBytes::measureRegularFiles(path, stop);
        if (!measured) return std::nullopt;
        if (!measured->complete) unread.push_back(path.string());
        return measured->bytes;
    };
    ManagerKind manager = package.manager();
    // Older versions are what `cleanup` removes; a manager it does not clean keeps them as installed versions.
    bool cleanedUp = adapter && CleanupScope::covers(*adapter);
    // An sdk version with a path needs neither usage hints nor an executable; one without a path
    // falls through to the general way below.
    if (manager == ManagerKind::sdk) {
        if (auto path = package.metadata.find("path"); path != package.metadata.end()) {
            auto bytes = measure(fs::path(path->second));
            if (!bytes) return {manager, 0, 0, false};
            auto active = package.metadata.find("active");
            // An inactive version counts as old only when cleanup covers the manager. With 300
            // bytes, an active one gives current 300 and old 0, an inactive one current 0 and old
            // 300, or current 300 again when cleanup does not cover it.
            if ((active != package.metadata.end() && active->second == "true") || !cleanedUp)
                return {manager, *bytes, 0, true, unread};
            return {manager, 0, *bytes, true, unread};
        }
    }
    if (!adapter || !executable) return {manager, 0, 0, false};
    std::vector<fs::path> paths = adapter->usageHints(package, *executable).sizePaths;
    if (paths.empty()) return {manager, 0, 0, false};
    std::int64_t total = 0;
    // A path that does not exist adds nothing and does not spoil the sum of the others.
    for (const auto& path : paths)
        if (auto bytes = measure(path)) total += *bytes;
    if (manager != ManagerKind::brew || !cleanedUp) return {manager, total, 0, true, unread};
    // Copied before the keg is measured: the keg lies inside the first size path, so a gap in it
    // would otherwise be named a second time under its own path.
    std::vector<std::string> whole = unread;
    // Without a folder for the installed version the whole total counts as current, so nothing is
    // promised as freeable.
    std::int64_t keg = measure(paths.front() / package.installedVersion).value_or(total);
    // With a total of 900 and a keg of 600, current is 600 and old 300. The keg is measured in a
    // second walk and may have grown meanwhile: a total of 500 with a keg of 600 gives 500 and 0.
    // Both parts always add up to the total.
    return {manager, std::min(total, keg), std::max<std::int64_t>(total - keg, 0), true, whole};
}

DiskUsageReport DiskUsageService::analyze(const ScanReport& report, const std::function<Date()>& now,
                                          StopToken stop) const {
    std::map<ManagerKind, fs::path> executables;
    // emplace keeps the first path if a kind appears twice in the report.
    for (const auto& status : report.managers)
        if (status.executablePath) executables.emplace(status.kind, fs::path(*status.executablePath));

    struct Totals {
        std::int64_t count = 0;
        std::int64_t unsized = 0;
        std::int64_t current = 0;
        std::int64_t old = 0;
        // A set, so a folder that several packages share is named once and the names come out
        // sorted.
        std::set<std::string> unread;
    };
    std::map<ManagerKind, Totals> totals;
    {
        TaskGroup<PackageSize> group(stop, fanOutLimit);
        for (const auto& package : report.packages) {
            const PackageManagerAdapter* adapter = planner_.adapter(package.manager());
            std::optional<fs::path> executable;
            if (auto found = executables.find(package.manager()); found != executables.end())
                executable = found->second;
            // The task keeps a reference to the package, which lives in the caller's report, so
            // the report must stay unchanged while the group runs. The adapter pointer and the
            // executable are copied because they are locals of this loop pass.
            group.spawn(
                [&package, adapter, executable](StopToken token) { return size(package, adapter, executable, token); });
        }
        // Only this loop writes to totals, so no lock is needed, and since it just adds, the order
        // in which tasks finish does not change the result.
        while (auto result = group.next()) {
            Totals& manager = totals[result->manager];
            ++manager.count;
            manager.unread.insert(result->unread.begin(), result->unread.end());
            if (result->sized) {
                manager.current += result->current;
                manager.old += result->old;
            } else {
                // A package that could not be sized still counts as a package, so a missing size
                // is visible beside the sum.
                ++manager.unsized;
            }
        }
    }
    // Gives managers without packages an empty row so that their caches are measured below;
    // try_emplace leaves sums already collected untouched.
    for (const auto& row : cacheLocations()) totals.try_emplace(row.manager);

    DiskUsageReport usage;
    for (const auto& [kind, sums] : totals) {
        DiskUsageReport::Manager manager{
            kind, sums.count, sums.unsized, sums.current, sums.old, caches(kind, home_, stop), std::nullopt};
        if (!sums.unread.empty()) {
            std::string folders;
            for (const auto& path : sums.unread) folders += (folders.empty() ? "" : ", ") + path;
            manager.error = AllocatedBytes::incompleteError(folders);
        }
        // Checked after the caches are in: a manager without packages stays when its caches take
        // space.
        if (manager.packageCount > 0 || manager.totalBytes() > 0) usage.managers.push_back(std::move(manager));
    }
    // The map is in manager order already, so a stable sort by total keeps that order among equal totals.
    std::stable_sort(usage.managers.begin(), usage.managers.end(),
                     [](const auto& a, const auto& b) { return a.totalBytes() > b.totalBytes(); });
    usage.generatedAt = now();
    return usage;
}

} // namespace brindlewick
