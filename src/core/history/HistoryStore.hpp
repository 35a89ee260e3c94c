#pragma once
// The record of every finished action that changed something: per entry <id>.json (the HistoryEntry) and
// <id>.ndjson (its events, one compact JSON object a line) in the folder `history` of the configuration
// folder. An entry exists exactly when its <id>.json exists; newest first is descending id order, since an
// id starts with the action's start time (UTC, so a change of time zone never reorders them).
//
// Reads are lenient (a missing folder or a damaged file is no entry); writes are atomic per file. No lock:
// several runs may write at once, and a prune that loses a race ignores the failed removal.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/HistoryEntry.hpp"
#include "models/LogEvent.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class HistoryStore {
  public:
    // `directory` is the configuration folder plus "history"; `keep` how many of the newest entries survive
    // pruning (1000 for every caller). Touches nothing on disk.
    HistoryStore(std::filesystem::path directory, std::size_t keep);

    const std::filesystem::path& directory() const { return directory_; }
    std::size_t keep() const { return keep_; }

    // "yyyyMMdd-HHmmss-SSS" of the date in UTC, a hyphen and 8 random lower-case hexadecimal digits.
    static std::string makeID(Date date);
    // Whether the text has the form makeID gives. Ids that come from the user are accepted only in this form.
    static bool isValidID(const std::string& id);

    // Writes <id>.ndjson, then <id>.json (both atomically, creating the folder), then prunes to the newest
    // `keep` entries. Throws FileError or an encoding error; an event that cannot be encoded writes nothing.
    void save(const HistoryEntry& entry, const std::vector<LogEvent>& log) const;
    // The names of the folder's .json files without the suffix, newest first. Empty when unreadable.
    std::vector<std::string> ids() const;
    // Up to `limit` readable entries, newest first, optionally only those that changed or name the
    // package; `total` counts every .json file (with a package: the readable entries that concern it and the
    // unreadable ones), `unreadable` names every one that could not be read, within the limit or past it.
    HistoryList list(std::optional<long long> limit, const std::optional<std::string>& packageId) const;
    // The entry with that id; nothing when the file is missing or unreadable, or the id has not the
    // store's own form.
    std::optional<HistoryEntry> entry(const std::string& id) const;
    // The entry with its readable log lines, in file order; nothing as for entry().
    std::optional<HistoryDetail> detail(const std::string& id) const;
    // The newest recorded change of the package whose `before` differs from the current version.
    std::optional<HistoryEntry::Change> lastChange(const std::string& packageId, const std::string& current) const;
    // Removes the store's own files (<id>.json and <id>.ndjson with ids of makeID's form) and returns the
    // number of entries removed. Other files and the folder stay. Throws the first failed removal.
    std::size_t clear() const;

    // The version changes of an action: every touched package ID (in order), then every other package of a
    // rescanned manager whose version differs between the reports; a touched package whose version stayed
    // the same is no change. Without a scan after the action (a run that was cut off) nothing is known of the
    // versions after it, and no change is listed.
    static std::vector<HistoryEntry::Change> changes(const std::optional<ScanReport>& before,
                                                     const std::optional<ScanReport>& after,
                                                     const std::vector<std::string>& touched);
    // One change per touched manager id with the managers' own versions before and after, unless they are
    // the same.
    static std::vector<HistoryEntry::Change> managerChanges(const std::vector<ManagerStatus>& before,
                                                            const std::vector<ManagerStatus>& after,
                                                            const std::vector<std::string>& touched);
    // Whether the summary's succeeded, failed or skipped entries name the package (warnings do not count).
    static bool mentions(const ActionSummary& summary, const std::string& packageId);

  private:
    void prune() const;
    std::optional<HistoryEntry> read(const std::string& id) const;

    std::filesystem::path directory_;
    std::size_t keep_;
};

} // namespace brindlewick
