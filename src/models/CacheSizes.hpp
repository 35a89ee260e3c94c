#pragma once
// The cache records: CacheSizes, the measured cache folders of the package managers (`cleanup --sizes`), and
// NpxCacheList, the folders of the npx cache (`npx-cache`). Totals are stored: a decoded total is kept as it
// was written, never recomputed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct CacheSizes {
    struct Entry {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        // The folder's label from the cache table.
        std::string label;
        // Absolute path; also the entry's identity.
        std::string path;
        std::int64_t sizeBytes = 0;
        // Set when not everything inside could be read: `sizeBytes` is then the least the folder occupies.
        // Always written, null when absent.
        std::optional<std::string> error;

        const std::string& id() const { return path; }
        bool operator==(const Entry&) const = default;
    };

    Date generatedAt;
    // Largest first.
    std::vector<Entry> caches;
    std::int64_t totalBytes = 0;

    CacheSizes() = default;
    // totalBytes is the sum of the entries' sizes.
    CacheSizes(Date generatedAt, std::vector<Entry> caches);

    // The summed sizes of that manager's entries; 0 without any.
    std::int64_t bytes(ManagerKind manager) const;
};

struct NpxCacheList {
    struct Entry {
        // The folder's own name inside the npx cache (npx names them by a hash); also the entry's identity.
        std::string hash;
        // "<name>@<range>" per dependency of the folder's package.json, sorted; empty when unreadable.
        std::vector<std::string> packages;
        // Absolute path.
        std::string path;
        // Allocated bytes; 0 when they cannot be measured.
        std::int64_t sizeBytes = 0;
        // Absent when it cannot be read.
        std::optional<Date> modifiedAt;

        const std::string& id() const { return hash; }
        bool operator==(const Entry&) const = default;
    };

    // Largest first.
    std::vector<Entry> entries;
    std::int64_t totalBytes = 0;

    NpxCacheList() = default;
    // totalBytes is the sum of the entries' sizes.
    explicit NpxCacheList(std::vector<Entry> entries);
};

void to_json(json& j, const CacheSizes::Entry& entry);
void from_json(const json& j, CacheSizes::Entry& entry);
void to_json(json& j, const CacheSizes& sizes);
void from_json(const json& j, CacheSizes& sizes);
void to_json(json& j, const NpxCacheList::Entry& entry);
void from_json(const json& j, NpxCacheList::Entry& entry);
void to_json(json& j, const NpxCacheList& list);
void from_json(const json& j, NpxCacheList& list);

} // namespace brindlewick
