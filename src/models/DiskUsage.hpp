#pragma once
// How much disk space each package manager takes (the document of `disk --json`): the installed packages,
// older versions still on disk and the manager's non-empty cache folders. Totals are derived on every access;
// the JSON form writes some of them as extra keys, which decoding ignores and recomputes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct DiskUsageReport {
    struct Cache {
        // The folder's label from the cache table, e.g. "Downloads", "npm cache".
        std::string label;
        // Absolute path.
        std::string path;
        // Allocated bytes (above 0 in a report made by the measurement).
        std::int64_t sizeBytes = 0;
        // Set when not everything inside could be read: `sizeBytes` is then the least the folder occupies.
        // Always written, null when absent.
        std::optional<std::string> error;

        bool operator==(const Cache&) const = default;
    };

    struct Manager {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        // Packages of this manager in the measured scan, sized or not.
        std::int64_t packageCount = 0;
        // Of those, the packages without a folder that could be measured; they add no bytes.
        std::int64_t unsizedCount = 0;
        // Allocated bytes of the installed versions of the sized packages.
        std::int64_t packagesBytes = 0;
        // Allocated bytes of older versions still on disk that cleaning up can free (Homebrew kegs).
        std::int64_t oldVersionsBytes = 0;
        // The manager's existing, non-empty cache folders in cache-table order.
        std::vector<Cache> caches;
        // Set when a package folder could not be read whole, naming it: `packagesBytes` and
        // `oldVersionsBytes` are then the least they occupy. Always written, null when absent.
        std::optional<std::string> error;

        // Whether every byte of the manager was counted: no error here nor at a cache.
        bool complete() const;

        // The manager's raw value.
        std::string id() const;
        std::int64_t cacheBytes() const;
        // packagesBytes + oldVersionsBytes + cacheBytes.
        std::int64_t totalBytes() const;
        // What cleaning up could free: cacheBytes + oldVersionsBytes.
        std::int64_t reclaimableBytes() const;

        bool operator==(const Manager&) const = default;
    };

    Date generatedAt;
    // Largest total first, as the measurement orders them.
    std::vector<Manager> managers;

    std::int64_t totalBytes() const;
    std::int64_t reclaimableBytes() const;
    // Whether every manager was counted whole.
    bool complete() const;
};

void to_json(json& j, const DiskUsageReport::Cache& cache);
void from_json(const json& j, DiskUsageReport::Cache& cache);
void to_json(json& j, const DiskUsageReport::Manager& manager);
void from_json(const json& j, DiskUsageReport::Manager& manager);
void to_json(json& j, const DiskUsageReport& report);
void from_json(const json& j, DiskUsageReport& report);

} // namespace brindlewick
