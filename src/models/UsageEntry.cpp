/*
 * Turns usage entries and the report around them into JSON and back, words the source of a last
 * use, and answers two questions about the candidates: which they are and how many bytes they
 * hold. The candidate flag is only read here; it is neither computed nor checked against
 * thresholdDays. Entries can also be hashed from their fields, as unordered containers need.
 */
#include "models/UsageEntry.hpp"

#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

// `unknown` leaves the switch and gets the final text, as would a value outside the enumeration.
// Without a default label the compiler can warn when a new source is not handled.
std::string displayName(UsageEntry::Source source) {
    switch (source) {
    case UsageEntry::Source::spotlight:
        return tr("last opened (Spotlight)", "zuletzt geöffnet (Spotlight)");
    case UsageEntry::Source::accessTime:
        return tr("last file access", "letzter Dateizugriff");
    case UsageEntry::Source::shellHistory:
        return tr("shell history", "Shell-Verlauf");
    case UsageEntry::Source::never:
        return texts::noUseRecorded();
    case UsageEntry::Source::unknown:
        break;
    }
    return tr("cannot be determined", "nicht feststellbar");
}

// Copies the flagged entries in report order; the result is independent of the report and empty
// when nothing is flagged.
std::vector<UsageEntry> UsageReport::candidates() const {
    std::vector<UsageEntry> result;
    for (const auto& entry : entries)
        if (entry.isCandidate) result.push_back(entry);
    return result;
}

std::int64_t UsageReport::reclaimableBytes() const {
    std::int64_t total = 0;
    // A candidate of unknown size adds nothing, so the total can be lower than the real one: two
    // candidates with size 100 and no size, beside another entry of 50, give 100.
    for (const auto& entry : entries)
        if (entry.isCandidate && entry.sizeBytes) total += *entry.sizeBytes;
    return total;
}

void to_json(json& j, const UsageEntry& entry) {
    j = json::object();
    j["packageId"] = entry.packageId;
    j["manager"] = entry.manager;
    j["name"] = entry.name;
    jsonio::putNullable(j, "lastUsed", entry.lastUsed);
    j["source"] = entry.source;
    jsonio::putNullable(j, "installedAt", entry.installedAt);
    jsonio::putNullable(j, "sizeBytes", entry.sizeBytes);
    jsonio::putNullable(j, "error", entry.error);
    j["isLeaf"] = entry.isLeaf;
    j["isCandidate"] = entry.isCandidate;
    j["checked"] = entry.checked;
    j["reason"] = entry.reason;
}

// Each field is assigned, so an entry that is reused keeps no old date, size or error.
void from_json(const json& j, UsageEntry& entry) {
    entry.packageId = jsonio::required<std::string>(j, "packageId");
    entry.manager = jsonio::required<ManagerKind>(j, "manager");
    entry.name = jsonio::required<std::string>(j, "name");
    entry.lastUsed = jsonio::optional<Date>(j, "lastUsed");
    entry.source = jsonio::required<UsageEntry::Source>(j, "source");
    entry.installedAt = jsonio::optional<Date>(j, "installedAt");
    entry.sizeBytes = jsonio::optionalInteger<std::int64_t>(j, "sizeBytes");
    entry.error = jsonio::optional<std::string>(j, "error");
    entry.isLeaf = jsonio::required<bool>(j, "isLeaf");
    entry.isCandidate = jsonio::required<bool>(j, "isCandidate");
    entry.checked = jsonio::required<std::vector<std::string>>(j, "checked");
    entry.reason = jsonio::required<std::string>(j, "reason");
}

void to_json(json& j, const UsageReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["thresholdDays"] = report.thresholdDays;
    j["historyHasTimestamps"] = report.historyHasTimestamps;
    j["historySources"] = report.historySources;
    j["entries"] = report.entries;
}

void from_json(const json& j, UsageReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.thresholdDays = jsonio::requiredInteger<std::int64_t>(j, "thresholdDays");
    report.historyHasTimestamps = jsonio::required<bool>(j, "historyHasTimestamps");
    report.historySources = jsonio::required<std::vector<std::string>>(j, "historySources");
    report.entries = jsonio::required<std::vector<UsageEntry>>(j, "entries");
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(UsageEntry::Source)

} // namespace brindlewick

// The error takes no part, so entries differing only there share a hash. Manager and source go in
// by enumerator number, which makes the value depend on the order of the enumerators; it holds
// only within one run of the program and must not be stored.
std::size_t std::hash<brindlewick::UsageEntry>::operator()(const brindlewick::UsageEntry& entry) const noexcept {
    std::size_t seed = std::hash<std::string>{}(entry.packageId);
    brindlewick::hashCombine(seed, static_cast<std::size_t>(entry.manager));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.name));
    // An absent date counts as 0, and a date at the epoch may hash to the same. Such a collision
    // costs only a comparison, since a hash need not tell unequal entries apart.
    brindlewick::hashCombine(
        seed, entry.lastUsed ? std::hash<std::int64_t>{}(entry.lastUsed->time_since_epoch().count()) : 0);
    brindlewick::hashCombine(seed, static_cast<std::size_t>(entry.source));
    brindlewick::hashCombine(
        seed, entry.installedAt ? std::hash<std::int64_t>{}(entry.installedAt->time_since_epoch().count()) : 0);
    brindlewick::hashCombine(seed, entry.sizeBytes ? std::hash<std::int64_t>{}(*entry.sizeBytes) : 0);
    brindlewick::hashCombine(seed, entry.isLeaf);
    brindlewick::hashCombine(seed, entry.isCandidate);
    for (const auto& item : entry.checked) brindlewick::hashCombine(seed, std::hash<std::string>{}(item));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.reason));
    return seed;
}
