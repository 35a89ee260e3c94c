/*
 * Adds up the byte counts of a disk usage report and converts the report to and from JSON. Sums
 * run upwards: a cache feeds its manager's figures, and the managers feed the report's. No sum is
 * stored, so a changed cache size shows in the next call at both levels. Completeness follows the
 * same path, from the errors noted at caches and managers up to one answer for the report.
 */
#include "models/DiskUsage.hpp"

#include <algorithm>

#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

std::string DiskUsageReport::Manager::id() const { return ManagerKinds::rawValue(manager); }

// A cache with an error still adds the bytes it has, so the sum can be a lower bound. No caches
// give 0.
std::int64_t DiskUsageReport::Manager::cacheBytes() const {
    std::int64_t total = 0;
    for (const auto& cache : caches) total += cache.sizeBytes;
    return total;
}

std::int64_t DiskUsageReport::Manager::totalBytes() const { return packagesBytes + oldVersionsBytes + cacheBytes(); }

// Leaves out the installed versions. With packagesBytes 500, oldVersionsBytes 200 and caches of 70
// and 30, this gives 300 while totalBytes gives 800.
std::int64_t DiskUsageReport::Manager::reclaimableBytes() const { return cacheBytes() + oldVersionsBytes; }

std::int64_t DiskUsageReport::totalBytes() const {
    std::int64_t total = 0;
    for (const auto& manager : managers) total += manager.totalBytes();
    return total;
}

std::int64_t DiskUsageReport::reclaimableBytes() const {
    std::int64_t total = 0;
    for (const auto& manager : managers) total += manager.reclaimableBytes();
    return total;
}

void to_json(json& j, const DiskUsageReport::Cache& cache) {
    j = json::object();
    j["label"] = cache.label;
    j["path"] = cache.path;
    j["sizeBytes"] = cache.sizeBytes;
    jsonio::putNullable(j, "error", cache.error);
}

void from_json(const json& j, DiskUsageReport::Cache& cache) {
    cache.label = jsonio::required<std::string>(j, "label");
    cache.path = jsonio::required<std::string>(j, "path");
    cache.sizeBytes = jsonio::requiredInteger<std::int64_t>(j, "sizeBytes");
    cache.error = jsonio::optional<std::string>(j, "error");
}

// The reclaimable sum has no key at this level; a reader can add cacheBytes and oldVersionsBytes.
void to_json(json& j, const DiskUsageReport::Manager& manager) {
    j = json::object();
    j["manager"] = manager.manager;
    j["packageCount"] = manager.packageCount;
    j["unsizedCount"] = manager.unsizedCount;
    j["packagesBytes"] = manager.packagesBytes;
    j["oldVersionsBytes"] = manager.oldVersionsBytes;
    j["caches"] = manager.caches;
    j["cacheBytes"] = manager.cacheBytes();
    j["totalBytes"] = manager.totalBytes();
    jsonio::putNullable(j, "error", manager.error);
}

void from_json(const json& j, DiskUsageReport::Manager& manager) {
    manager.manager = jsonio::required<ManagerKind>(j, "manager");
    manager.packageCount = jsonio::requiredInteger<std::int64_t>(j, "packageCount");
    manager.unsizedCount = jsonio::requiredInteger<std::int64_t>(j, "unsizedCount");
    manager.packagesBytes = jsonio::requiredInteger<std::int64_t>(j, "packagesBytes");
    manager.oldVersionsBytes = jsonio::requiredInteger<std::int64_t>(j, "oldVersionsBytes");
    manager.caches = jsonio::required<std::vector<DiskUsageReport::Cache>>(j, "caches");
    manager.error = jsonio::optional<std::string>(j, "error");
}

// Tests whether an error is present, not what it says, so an empty error text also makes the
// manager incomplete. Without caches the manager's own error alone decides.
bool DiskUsageReport::Manager::complete() const {
    return !error && std::none_of(caches.begin(), caches.end(), [](const Cache& cache) { return cache.error; });
}

// A report without managers counts as complete, because all_of is true for an empty range.
bool DiskUsageReport::complete() const {
    return std::all_of(managers.begin(), managers.end(), [](const Manager& manager) { return manager.complete(); });
}

void to_json(json& j, const DiskUsageReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["managers"] = report.managers;
    j["totalBytes"] = report.totalBytes();
    j["reclaimableBytes"] = report.reclaimableBytes();
}

void from_json(const json& j, DiskUsageReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.managers = jsonio::required<std::vector<DiskUsageReport::Manager>>(j, "managers");
}

} // namespace brindlewick
