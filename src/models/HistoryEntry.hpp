#pragma once
// The records of the action history: one recorded action (HistoryEntry) with the versions it changed
// (HistoryEntry::Change), a selection of entries with the number of all (HistoryList, `history list --json`)
// and one entry with its stored event log (HistoryDetail, `history show --json`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/LogEvent.hpp"

namespace brindlewick {

struct HistoryEntry {
    // The installed version of a package (or of a package manager, then packageId is the manager's id)
    // before and after the action. Absent versions are written as null.
    struct Change {
        std::string packageId;
        // Absent: not installed before.
        std::optional<std::string> before;
        // Absent: no longer installed.
        std::optional<std::string> after;
        // The ID the action was asked for where its manager lists the package under another one (brew:python
        // installed as brew:python@3.13); absent (key left out) where they are the same.
        std::optional<std::string> requested;

        const std::string& id() const { return packageId; }
        bool operator==(const Change&) const = default;
    };

    // "yyyyMMdd-HHmmss-SSS-xxxxxxxx" (see makeId); also names the entry's files.
    std::string id;
    ActionSummary::Action action = ActionSummary::Action::update;
    // The command line, shell-quoted, without --json and --compact.
    std::string command;
    // "app" or "terminal"; any other text is passed through.
    std::string origin;
    Date startedAt;
    Date finishedAt;
    std::int32_t exitCode = 0;
    ActionSummary summary;
    std::vector<Change> changes;
    // The number of events in the stored log (at most 20,000).
    std::int64_t logLines = 0;

    // Not written to JSON.
    bool succeeded() const { return exitCode == 0; }

    // A new id: the start time in UTC as yyyyMMdd-HHmmss-SSS, a hyphen and eight lower-case hexadecimal
    // digits of a random UUID; 28 characters, so ids sort by start time whatever the time zone.
    static std::string makeId(Date startedAt);

    bool operator==(const HistoryEntry&) const = default;
};

struct HistoryList {
    // Newest first.
    std::vector<HistoryEntry> entries;
    // All recorded entries, whatever filter and limit chose `entries`.
    std::int64_t total = 0;
    // The files of the entries that could not be read, whatever filter and limit chose `entries`, newest
    // first (key "unreadable", left out when there is none). They count in `total` but are no older entries.
    std::vector<std::string> unreadable;
};

struct HistoryDetail {
    HistoryEntry entry;
    // In recorded order.
    std::vector<LogEvent> log;
};

void to_json(json& j, const HistoryEntry::Change& change);
void from_json(const json& j, HistoryEntry::Change& change);
void to_json(json& j, const HistoryEntry& entry);
void from_json(const json& j, HistoryEntry& entry);
void to_json(json& j, const HistoryList& list);
void from_json(const json& j, HistoryList& list);
void to_json(json& j, const HistoryDetail& detail);
void from_json(const json& j, HistoryDetail& detail);

} // namespace brindlewick
