/*
 * Turns two cache records into JSON and back, and sums their sizes. The constructors compute the
 * total once from the entries; changing the list afterwards leaves the total as it was. Converting
 * a list goes through the entry conversions below, which nlohmann::json finds by argument type for
 * each vector element.
 */
#include "models/CacheSizes.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

CacheSizes::CacheSizes(Date generatedAt, std::vector<Entry> caches)
    : generatedAt(generatedAt), caches(std::move(caches)) {
    // The parameter has been moved from and hides the member of the same name, so the loop must go
    // through `this->`. The sum starts from the member's default 0: entries of 300 and 200 give
    // 500.
    for (const auto& entry : this->caches) totalBytes += entry.sizeBytes;
}

// Adds up the entries afresh, so after decoding the result follows the list and not the stored
// total.
std::int64_t CacheSizes::bytes(ManagerKind manager) const {
    std::int64_t total = 0;
    for (const auto& entry : caches)
        if (entry.manager == manager) total += entry.sizeBytes;
    return total;
}

NpxCacheList::NpxCacheList(std::vector<Entry> entries) : entries(std::move(entries)) {
    for (const auto& entry : this->entries) totalBytes += entry.sizeBytes;
}

void to_json(json& j, const CacheSizes::Entry& entry) {
    j = json::object();
    j["manager"] = entry.manager;
    j["label"] = entry.label;
    j["path"] = entry.path;
    j["sizeBytes"] = entry.sizeBytes;
    // An absent error still writes its key, as null.
    jsonio::putNullable(j, "error", entry.error);
}

void from_json(const json& j, CacheSizes::Entry& entry) {
    entry.manager = jsonio::required<ManagerKind>(j, "manager");
    entry.label = jsonio::required<std::string>(j, "label");
    entry.path = jsonio::required<std::string>(j, "path");
    entry.sizeBytes = jsonio::requiredInteger<std::int64_t>(j, "sizeBytes");
    // A missing key and null both give an empty optional; another type than text throws.
    entry.error = jsonio::optional<std::string>(j, "error");
}

void to_json(json& j, const CacheSizes& sizes) {
    j = json::object();
    j["generatedAt"] = sizes.generatedAt;
    j["caches"] = sizes.caches;
    j["totalBytes"] = sizes.totalBytes;
}

// Fields are assigned one by one, so a throw midway leaves `sizes` partly filled.
void from_json(const json& j, CacheSizes& sizes) {
    sizes.generatedAt = jsonio::required<Date>(j, "generatedAt");
    sizes.caches = jsonio::required<std::vector<CacheSizes::Entry>>(j, "caches");
    sizes.totalBytes = jsonio::requiredInteger<std::int64_t>(j, "totalBytes");
}

void to_json(json& j, const NpxCacheList::Entry& entry) {
    j = json::object();
    j["hash"] = entry.hash;
    j["packages"] = entry.packages;
    j["path"] = entry.path;
    j["sizeBytes"] = entry.sizeBytes;
    jsonio::putNullable(j, "modifiedAt", entry.modifiedAt);
}

void from_json(const json& j, NpxCacheList::Entry& entry) {
    entry.hash = jsonio::required<std::string>(j, "hash");
    entry.packages = jsonio::required<std::vector<std::string>>(j, "packages");
    entry.path = jsonio::required<std::string>(j, "path");
    entry.sizeBytes = jsonio::requiredInteger<std::int64_t>(j, "sizeBytes");
    // Unlike the keys above, this one may be missing or null.
    entry.modifiedAt = jsonio::optional<Date>(j, "modifiedAt");
}

void to_json(json& j, const NpxCacheList& list) {
    j = json::object();
    j["entries"] = list.entries;
    j["totalBytes"] = list.totalBytes;
}

void from_json(const json& j, NpxCacheList& list) {
    list.entries = jsonio::required<std::vector<NpxCacheList::Entry>>(j, "entries");
    list.totalBytes = jsonio::requiredInteger<std::int64_t>(j, "totalBytes");
}

} // namespace brindlewick
