#pragma once
// Remembers, per package, the version that the last successful version-changing action replaced, in
// previous-versions.json of the configuration folder. One entry per package ID; a new record replaces the
// older one. The version lists and rollback read it to offer the version from before the last change.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/LocalizedError.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class VersionStore {
  public:
    struct Entry {
        std::string id;
        std::string version;                   // the replaced version
        std::optional<std::string> replacedBy; // the version that replaced it, when known
        Date recordedAt{};

        bool operator==(const Entry&) const = default;
    };

    struct File {
        int schemaVersion = 1;
        std::vector<Entry> entries; // ascending by id
    };

    // `fileURL` is the configuration folder plus "previous-versions.json"; `now` stamps new entries.
    explicit VersionStore(
        std::filesystem::path fileURL, std::function<Date()> now = [] { return std::chrono::system_clock::now(); });

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The entry of that exact ID; nothing when there is none or the file is missing or unreadable.
    std::optional<Entry> previous(const std::string& id) const;
    // Why a file that is there cannot be used (not a regular file, unreadable, damaged); nothing when it is
    // missing or readable. Actions ask before they rely on the file.
    std::optional<LocalizedError> readError() const;
    // Remembers that `id` had `previousVersion` and now has `replacedBy`. When replacedBy equals the
    // previous version nothing is read or written. Without a new version, an entry that says the package
    // went from another version to `previousVersion` stays as it is: the repeat changed nothing, and the
    // older version is the one to go back to. The file is locked from reading to writing, as the other
    // stores are, so that two actions recording at once do not lose an entry. Throws FileError (read, folder,
    // write) and
    // DecodingError (a damaged file, which is then left untouched).
    void record(const std::string& id, const std::string& previousVersion,
                const std::optional<std::string>& replacedBy) const;
    // One change of record(): `id` had `previousVersion` and now has `replacedBy`.
    struct Change {
        std::string id;
        std::string previousVersion;
        std::optional<std::string> replacedBy;
    };
    // Every change as record() makes it, in order (a later change of the same ID wins), with one read and one
    // write of the file under its lock: the cost of recording an action grows with the action, not with its
    // square. Nothing is written when no change needs it. Throws as record() does; then none of the changes
    // is written.
    void recordAll(const std::vector<Change>& changes) const;
    // For every succeeded ID that the scan before the action knew, records its installed version then and
    // the new version (when newVersions has one). In an action that was cut off, every failed ID is recorded
    // as well, without a new version: its command was ended part-way and may have changed it. All are
    // written together (recordAll); returns the error (the file named), which the action reports: a rollback
    // point that could not be written is never a silent loss.
    std::optional<LocalizedError>
    recordSucceeded(const ActionSummary& summary, const ScanReport& report,
                    const std::map<std::string, std::optional<std::string>>& newVersions) const;

  private:
    std::filesystem::path fileURL_;
    std::function<Date()> now_;
};

void to_json(json& j, const VersionStore::Entry& entry);
void from_json(const json& j, VersionStore::Entry& entry);
void to_json(json& j, const VersionStore::File& file);
void from_json(const json& j, VersionStore::File& file);

} // namespace brindlewick
