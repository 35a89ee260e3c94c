/*
 * Builds the ids of history entries and converts entries, lists and single-entry details to and
 * from JSON. An id starts with the UTC start time in fixed-width parts, so plain text order is
 * time order down to the millisecond, and ends in random digits that tell apart entries of the
 * same millisecond. The list and the detail both reuse the entry's converters, which in turn use
 * those of its changes.
 */
#include "models/HistoryEntry.hpp"

#include <ctime>

#include <fmt/format.h>

#include "models/util/JSONIntegers.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// A start 1.005 seconds after the epoch gives "19700101-000001-005-" followed by the eight random
// digits.
std::string HistoryEntry::makeId(Date startedAt) {
    using namespace std::chrono;
    auto since = startedAt.time_since_epoch();
    // Rounds down instead of towards zero, so the remainder stays between 0 and 999 ms even before
    // 1970: -0.25 s becomes -1 s plus 750 ms.
    auto wholeSeconds = floor<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - wholeSeconds).count();
    std::time_t time = static_cast<std::time_t>(wholeSeconds.count());
    // UTC, so that ids keep sorting by start time across time-zone and daylight-saving changes (pruning
    // relies on that order).
    std::tm utc{};
    gmtime_r(&time, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return fmt::format("{}-{:03}-{}", stamp, millis, text::lowercased(randomUUID().substr(0, 8)));
}

void to_json(json& j, const HistoryEntry::Change& change) {
    j = json::object();
    j["packageId"] = change.packageId;
    jsonio::putNullable(j, "before", change.before);
    jsonio::putNullable(j, "after", change.after);
    if (change.requested) j["requested"] = *change.requested;
}

void from_json(const json& j, HistoryEntry::Change& change) {
    change.packageId = jsonio::required<std::string>(j, "packageId");
    change.before = jsonio::optional<std::string>(j, "before");
    change.after = jsonio::optional<std::string>(j, "after");
    change.requested = jsonio::optional<std::string>(j, "requested");
}

void to_json(json& j, const HistoryEntry& entry) {
    j = json::object();
    j["id"] = entry.id;
    j["action"] = entry.action;
    j["command"] = entry.command;
    j["origin"] = entry.origin;
    j["startedAt"] = entry.startedAt;
    j["finishedAt"] = entry.finishedAt;
    j["exitCode"] = entry.exitCode;
    j["summary"] = entry.summary;
    j["changes"] = entry.changes;
    j["logLines"] = entry.logLines;
}

void from_json(const json& j, HistoryEntry& entry) {
    entry.id = jsonio::required<std::string>(j, "id");
    entry.action = jsonio::required<ActionSummary::Action>(j, "action");
    entry.command = jsonio::required<std::string>(j, "command");
    entry.origin = jsonio::required<std::string>(j, "origin");
    entry.startedAt = jsonio::required<Date>(j, "startedAt");
    entry.finishedAt = jsonio::required<Date>(j, "finishedAt");
    entry.exitCode = jsonio::requiredInteger<std::int32_t>(j, "exitCode");
    entry.summary = jsonio::required<ActionSummary>(j, "summary");
    entry.changes = jsonio::required<std::vector<HistoryEntry::Change>>(j, "changes");
    entry.logLines = jsonio::requiredInteger<std::int64_t>(j, "logLines");
}

void to_json(json& j, const HistoryList& list) {
    j = json::object();
    j["entries"] = list.entries;
    j["total"] = list.total;
    if (!list.unreadable.empty()) j["unreadable"] = list.unreadable;
}

void from_json(const json& j, HistoryList& list) {
    list.entries = jsonio::required<std::vector<HistoryEntry>>(j, "entries");
    list.total = jsonio::requiredInteger<std::int64_t>(j, "total");
    // The writer drops this key when the list is empty, so a missing key has to read back as an
    // empty list.
    list.unreadable = jsonio::optional<std::vector<std::string>>(j, "unreadable").value_or(std::vector<std::string>{});
}

void to_json(json& j, const HistoryDetail& detail) {
    j = json::object();
    j["entry"] = detail.entry;
    j["log"] = detail.log;
}

void from_json(const json& j, HistoryDetail& detail) {
    detail.entry = jsonio::required<HistoryEntry>(j, "entry");
    const json& log = jsonio::member(j, "log");
    // Iterating over a JSON object would yield its values and over a plain value that value
    // itself, so without this check other types would be taken for events.
    if (!log.is_array()) throw DecodingError::wrongType("log");
    // The events are appended one by one, so a detail that already holds a log must be emptied
    // first or old events would stay in front.
    detail.log.clear();
    for (const auto& event : log) detail.log.push_back(LogEvent::fromJSON(event));
}

} // namespace brindlewick
