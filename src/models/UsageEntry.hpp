#pragma once
// The usage estimate: one package's verdict (UsageEntry, also the `usage` of package details) and the
// document of the `unused` command (UsageReport). Absent dates and sizes are written as null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct UsageEntry {
    enum class Source { spotlight, accessTime, shellHistory, never, unknown };

    std::string packageId;
    ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
    std::string name;
    // Absent when no use was found or it is known only without a date.
    std::optional<Date> lastUsed;
    // Where lastUsed came from, or why there is none.
    Source source = Source::unknown;
    std::optional<Date> installedAt;
    // Allocated bytes of the package's files; absent when nothing could be measured.
    std::optional<std::int64_t> sizeBytes;
    // No other installed package needs this one.
    bool isLeaf = false;
    // Proposed for removal.
    bool isCandidate = false;
    // What was examined (executables, app bundles, command names), in the analysis's order.
    std::vector<std::string> checked;
    // One line explaining the verdict, in the language active when the entry was made.
    std::string reason;
    // Set, naming the folder, when not everything inside the package's folders could be read: `sizeBytes` is
    // then the least the package takes. Always written, null when absent.
    std::optional<std::string> error;

    bool operator==(const UsageEntry&) const = default;
};

// The label of a source in the current language, e.g. "last file access" / "letzter Dateizugriff".
std::string displayName(UsageEntry::Source source);

struct UsageReport {
    Date generatedAt;
    // Days without use from which a package counts as unused.
    std::int64_t thresholdDays = 0;
    // At least one shell history that was read records when commands ran.
    bool historyHasTimestamps = false;
    // The shell history files that were read.
    std::vector<std::string> historySources;
    // In the order of the scan report's packages.
    std::vector<UsageEntry> entries;

    // Derived, never written: the candidate entries in order, and the sum of their known sizes.
    std::vector<UsageEntry> candidates() const;
    std::int64_t reclaimableBytes() const;
};

template <> struct EnumStrings<UsageEntry::Source> {
    static constexpr std::array<std::pair<UsageEntry::Source, const char*>, 5> table{{
        {UsageEntry::Source::spotlight, "spotlight"},
        {UsageEntry::Source::accessTime, "accessTime"},
        {UsageEntry::Source::shellHistory, "shellHistory"},
        {UsageEntry::Source::never, "never"},
        {UsageEntry::Source::unknown, "unknown"},
    }};
};

BRINDLEWICK_JSON_ENUM(UsageEntry::Source)

void to_json(json& j, const UsageEntry& entry);
void from_json(const json& j, UsageEntry& entry);
void to_json(json& j, const UsageReport& report);
void from_json(const json& j, UsageReport& report);

} // namespace brindlewick

template <> struct std::hash<brindlewick::UsageEntry> {
    std::size_t operator()(const brindlewick::UsageEntry& entry) const noexcept;
};
