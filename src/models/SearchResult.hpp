#pragma once
// The records of a package search: one hit (as every adapter's search produces it; the search service
// completes the installed version, the privileges and the exact-version support before ranking), the
// outcome per searched manager, and the report that `search --json` prints. Absent optional values are
// written as null, never left out; the report has no schema version.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class SearchResult {
  public:
    // The id becomes "<manager>:<identifier>"; an absent name falls back to the identifier. Nothing is
    // validated or trimmed.
    SearchResult(ManagerKind manager, std::string identifier, std::optional<std::string> name = std::nullopt,
                 std::optional<std::string> version = std::nullopt,
                 std::optional<std::string> description = std::nullopt,
                 std::optional<std::string> homepage = std::nullopt,
                 std::optional<std::string> installedVersion = std::nullopt, bool requiresPrivileges = false,
                 bool supportsExactVersion = false, std::optional<std::string> note = std::nullopt);

    const std::string& id() const { return id_; }
    ManagerKind manager() const { return manager_; }
    const std::string& identifier() const { return identifier_; }
    // True exactly when installedVersion is present (an empty text counts).
    bool isInstalled() const { return installedVersion.has_value(); }

  private:
    std::string id_;
    ManagerKind manager_;
    std::string identifier_;

  public:
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<std::string> installedVersion;
    bool requiresPrivileges = false;
    bool supportsExactVersion = false;
    std::optional<std::string> note;

    friend bool operator==(const SearchResult&, const SearchResult&) = default;

    // Decoding keeps the document's `id` as it stands (it is not rebuilt from manager and identifier).
    // Missing non-optional keys fail; missing or null optional ones give nothing.
    static SearchResult fromJSON(const json& j);
    json toJSON() const;
};

struct SearchReport {
    // The outcome of one searched manager.
    struct ManagerResult {
        ManagerKind kind{}; // brew, the first kind (the enumeration is only declared here)
        // In the language in force when the record was made.
        std::string displayName;
        // The manager's program was found.
        bool available = false;
        // Hits the manager returned; 0 when it was not found or its search failed.
        int resultCount = 0;
        // Why the manager's search failed; nothing on success and when the manager was not found.
        std::optional<std::string> error;

        ManagerResult() = default;
        // The display name is the kind's in the language in force now.
        ManagerResult(ManagerKind kind, bool available, int resultCount, std::optional<std::string> error);
        friend bool operator==(const ManagerResult&, const ManagerResult&) = default;
    };

    std::string query;
    // When the search finished.
    Date searchedAt;
    std::int64_t durationMs = 0;
    // One per searched manager, in manager order.
    std::vector<ManagerResult> managers;
    // Every hit of every manager, ranked.
    std::vector<SearchResult> results;
};

void to_json(json& j, const SearchReport::ManagerResult& result);
void from_json(const json& j, SearchReport::ManagerResult& result);
void to_json(json& j, const SearchReport& report);
void from_json(const json& j, SearchReport& report);

} // namespace brindlewick

namespace nlohmann {
template <> struct adl_serializer<brindlewick::SearchResult> {
    static brindlewick::SearchResult from_json(const json& j);
    static void to_json(json& j, const brindlewick::SearchResult& result);
};
} // namespace nlohmann
