/*
 * Remembers, in a single JSON file, the version each package had before its last recorded change,
 * so that there is a way back. recordSucceeded() turns an action's outcome into changes, and
 * recordAll() merges them into the file under a lock; previous() looks one up. Reading for a
 * lookup treats a damaged file as no record, whereas recording lets the error out before anything
 * is written, so the damaged file is not replaced by a nearly empty one. readError() tells a
 * caller which of the two cases it has.
 */
#include "core/history/VersionStore.hpp"

#include <algorithm>

#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

void to_json(json& j, const VersionStore::Entry& entry) {
    j = json::object();
    j["id"] = entry.id;
    j["version"] = entry.version;
    jsonio::putIfPresent(j, "replacedBy", entry.replacedBy);
    j["recordedAt"] = entry.recordedAt;
}

void from_json(const json& j, VersionStore::Entry& entry) {
    entry.id = jsonio::required<std::string>(j, "id");
    entry.version = jsonio::required<std::string>(j, "version");
    entry.replacedBy = jsonio::optional<std::string>(j, "replacedBy");
    entry.recordedAt = jsonio::requiredWholeSecondsDate(j, "recordedAt");
}

void to_json(json& j, const VersionStore::File& file) {
    j = json::object();
    j["schemaVersion"] = file.schemaVersion;
    j["entries"] = file.entries;
}

void from_json(const json& j, VersionStore::File& file) {
    // recordAll() changes only the entries, so the number read here is written back as it was.
    file.schemaVersion = jsonio::requiredInteger<int>(j, "schemaVersion");
    file.entries = jsonio::required<std::vector<VersionStore::Entry>>(j, "entries");
}

VersionStore::VersionStore(std::filesystem::path fileURL, std::function<Date()> now)
    : fileURL_(std::move(fileURL)), now_(std::move(now)) {}

std::optional<VersionStore::Entry> VersionStore::previous(const std::string& id) const {
    std::error_code error;
    if (!std::filesystem::exists(fileURL_, error)) return std::nullopt;
    try {
        File file = BrindlewickJSON::decode<File>(readFile(fileURL_, FileLimit::state));
        // With duplicates of an id the first in file order wins.
        for (const auto& entry : file.entries)
            if (entry.id == id) return entry;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<LocalizedError> VersionStore::readError() const {
    std::error_code error;
    // symlink_status does not follow links, so a link to a missing target still counts as present
    // and is reported below as not a regular file. previous() follows the link and sees no file
    // there.
    if (!std::filesystem::exists(std::filesystem::symlink_status(fileURL_, error))) return std::nullopt;
    try {
        // The type is checked before reading, since opening a pipe, for example, could block.
        if (!std::filesystem::is_regular_file(std::filesystem::status(fileURL_, error)))
            return LocalizedError("not a regular file", "keine reguläre Datei");
        // The decoded value is dropped; only whether reading or decoding throws matters.
        BrindlewickJSON::decode<File>(readFile(fileURL_, FileLimit::state));
    } catch (const LocalizedError& failure) {
        return failure;
    } catch (const std::exception& failure) {
        return LocalizedError(failure.what(), failure.what());
    }
    return std::nullopt;
}

void VersionStore::record(const std::string& id, const std::string& previousVersion,
                          const std::optional<std::string>& replacedBy) const {
    recordAll({Change{id, previousVersion, replacedBy}});
}

void VersionStore::recordAll(const std::vector<Change>& changes) const {
    std::vector<const Change*> wanted;
    // A change from 1.2 to 1.2 is dropped, but one without a known new version stays. The pointers
    // refer into `changes`, which outlives them.
    for (const auto& change : changes)
        if (!change.replacedBy || *change.replacedBy != change.previousVersion) wanted.push_back(&change);
    if (wanted.empty()) return;
    // Taking the lock creates the folder.
    FileLock lock(fileURL_);
    File file;
    std::error_code error;
    // Read only after the lock is held: with an earlier read, entries another run wrote in between
    // would be lost in the write below.
    if (std::filesystem::exists(fileURL_, error))
        file = BrindlewickJSON::decode<File>(readFile(fileURL_, FileLimit::state));
    // The entries by ID, each ID's in file order: written out in ID order, that is the stable sort by ID. A
    // hand-made duplicate of an ID stays until that ID is recorded.
    std::map<std::string, std::vector<Entry>> byID;
    for (auto& entry : file.entries) {
        // The key is a copy, because moving the entry's own id into the map would leave the stored
        // entry without one.
        std::string id = entry.id;
        byID[std::move(id)].push_back(std::move(entry));
    }
    Date now = now_();
    bool changed = false;
    for (const Change* change : wanted) {
        std::vector<Entry>& entries = byID[change->id];
        // A repeat that found the package already at the version an earlier action brought (a resumed run)
        // and knows of no other new version changed nothing: the earlier entry keeps the way back.
        if (!change->replacedBy && std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
                // After 1.0 → 2.0 was recorded, a repeat that starts from 2.0 with no new version
                // matches here and 1.0 stays. The second condition excludes an entry whose two
                // versions are equal, as it offers no way back.
                return entry.replacedBy == change->previousVersion && entry.version != change->previousVersion;
            }))
            continue;
        // Replaces whatever was stored for the id, so one entry is left; when a batch names an id
        // twice, the later change replaces the earlier one unless it is skipped above.
        entries = {Entry{change->id, change->previousVersion, change->replacedBy, now}};
        changed = true;
    }
    // Only repeats that changed nothing: the file stays as it is.
    if (!changed) return;
    file.entries.clear();
    for (auto& [id, entries] : byID)
        for (auto& entry : entries) file.entries.push_back(std::move(entry));
    writeFileAtomically(fileURL_, BrindlewickJSON::encode(file, true));
}

std::optional<LocalizedError>
VersionStore::recordSucceeded(const ActionSummary& summary, const ScanReport& report,
                              const std::map<std::string, std::optional<std::string>>& newVersions) const {
    // The report must be from before the action: its installed versions are recorded as the ones
    // to return to.
    std::map<std::string, std::string> installed;
    for (const auto& package : report.packages) installed.emplace(package.id(), package.installedVersion);
    std::vector<std::pair<std::string, bool>> changed;
    for (const auto& id : summary.succeeded) changed.emplace_back(id, true);
    // In a cancelled run a package listed as failed may already have been changed, so its old
    // version is recorded too, but without a new version, which is not certain.
    if (summary.cancelled)
        for (const auto& id : summary.failed) changed.emplace_back(id, false);
    std::vector<Change> changes;
    for (const auto& [id, succeeded] : changed) {
        auto found = installed.find(id);
        // A package that is not in the report has no earlier version to record.
        if (found == installed.end()) continue;
        std::optional<std::string> replacedBy;
        // With 1.0 in the report and 2.0 in `newVersions` this records 1.0 replaced by 2.0; if
        // both are 1.0, recordAll() drops the change.
        if (auto next = newVersions.find(id); succeeded && next != newVersions.end()) replacedBy = next->second;
        changes.push_back(Change{id, found->second, replacedBy});
    }
    // Unlike record(), a failure is handed back as a value, so the caller can report it beside the
    // action's own result.
    try {
        recordAll(changes);
    } catch (const LocalizedError& error) {
        return error;
    } catch (const std::exception& error) {
        return LocalizedError(error.what(), error.what());
    }
    return std::nullopt;
}

} // namespace brindlewick
