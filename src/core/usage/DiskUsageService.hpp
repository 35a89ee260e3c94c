#pragma once
// How much disk space each package manager takes: per package the folders its adapter names as size paths
// (Homebrew formulae split into the installed version and older ones still on disk that `cleanup` removes),
// per manager its known cache folders in the home folder. Only reads the file system; starts no program,
// changes nothing and never fails: what is not there counts as absent; a folder that is there but cannot be
// read whole counts with what could be counted and is named, as the least it takes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include "core/util/Stop.hpp"
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "models/DiskUsage.hpp"
#include "models/ScanReport.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ManagedPackage;

class DiskUsageService {
  public:
    // One known cache folder of a manager, relative to the home folder.
    struct CacheLocation {
        ManagerKind manager;
        // The same in both languages.
        const char* label;
        const char* folder;
    };
    // The 25 cache folders of 17 managers, in the order they are listed (also read by the cache service).
    static const std::vector<CacheLocation>& cacheLocations();

    // The measurement of one package.
    struct PackageSize {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        // Bytes of the installed version.
        std::int64_t current = 0;
        // Bytes of older versions that cleaning up can free (Homebrew kegs other than the installed one).
        std::int64_t old = 0;
        // False when the package had no folder that could be measured; it then adds no bytes.
        bool sized = false;
        // The package's folders that could not be read whole: its bytes are then the least it takes.
        std::vector<std::string> unread;
        bool operator==(const PackageSize&) const = default;
    };

    // The planner only finds each package's adapter.
    DiskUsageService(ActionPlanner planner, std::filesystem::path home);

    // The manager's existing cache folders whose allocated size is above 0, in table order, each path once.
    std::vector<DiskUsageReport::Cache> caches(ManagerKind manager) const;
    // The same for any home folder. A stop request cuts the measuring short.
    static std::vector<DiskUsageReport::Cache> caches(ManagerKind manager, const std::filesystem::path& home,
                                                      StopToken stop = {});

    // Every package of the report measured (at most eight at once), added up per manager, together with the
    // cache folders of every manager that has table rows. Managers with neither packages nor bytes are left
    // out; the rest are sorted by total bytes, largest first, equal totals in manager order. `now` is asked
    // once the measurement has finished. A stop request ends the measurement early: packages not yet started
    // are left out and the rest is cut short, so a stopped caller shows nothing of the result.
    DiskUsageReport analyze(const ScanReport& report, const std::function<Date()>& now, StopToken stop = {}) const;

    // One package: an `sdk` version with a "path" entry by that folder ("active" "true": installed, else an
    // older version); otherwise by the size paths of the adapter's usage hints (none without an adapter or
    // an executable); a Homebrew formula's first size path is its Cellar folder, whose keg named after the
    // installed version is the installed version and the rest older versions. Older versions are counted as
    // such only for a manager that `cleanup` cleans (CleanupScope): what cleaning
    // up cannot free is an installed version.
    static PackageSize size(const ManagedPackage& package, const PackageManagerAdapter* adapter,
                            const std::optional<std::filesystem::path>& executable, StopToken stop = {});

  private:
    ActionPlanner planner_;
    std::filesystem::path home_;
};

} // namespace brindlewick
