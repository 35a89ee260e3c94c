/*
 * Keeps a journal of finished actions as pairs of files in one folder, and works out which version
 * changes an action caused. Saving writes a pair and then prunes the oldest ones; list() and
 * lastChange() walk the ids found in the folder, while entry() and detail() start from an id the
 * caller gives and check its form first. Entry files are decoded through read(), which turns a
 * failure into no entry. Nothing is cached between calls, so each one works from what the folder
 * holds at that moment. The static comparisons of versions work on reports and statuses alone and
 * touch no file.
 */
#include "core/history/HistoryStore.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/util/AtomicFile.hpp"
#include "core/util/FolderCreation.hpp"
#include "core/util/FolderListing.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

HistoryStore::HistoryStore(fs::path directory, std::size_t keep) : directory_(std::move(directory)), keep_(keep) {}

std::string HistoryStore::makeID(Date date) { return HistoryEntry::makeId(date); }

bool HistoryStore::isValidID(const std::string& id) {
    static const Regex form("[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9a-f]{8}");
    return form.fullMatch(id);
}

void HistoryStore::save(const HistoryEntry& entry, const std::vector<LogEvent>& log) const {
    createFolder(directory_);
    std::string lines;
    for (const auto& event : log) lines += BrindlewickJSON::encode(event, false) + "\n";
    // The log goes first because ids() recognises an entry by its .json alone: a stop between the
    // two writes leaves a log without an entry, not an entry whose log is missing.
    writeFileAtomically(directory_ / (entry.id + ".ndjson"), lines);
    writeFileAtomically(directory_ / (entry.id + ".json"), BrindlewickJSON::encode(entry, true));
    prune();
}

void HistoryStore::prune() const {
    std::vector<std::string> all = ids();
    // ids() is sorted newest first, so the positions from keep_ on are the oldest entries: with
    // keep_ 1000 and 1001 entries only index 1000 goes. The .json is removed before the log, so
    // the entry disappears from the lists first.
    for (std::size_t index = keep_; index < all.size(); ++index) {
        std::error_code error;
        fs::remove(directory_ / (all[index] + ".json"), error);
        fs::remove(directory_ / (all[index] + ".ndjson"), error);
    }
}

std::vector<std::string> HistoryStore::ids() const {
    std::vector<std::string> result;
    // A log never passes for an entry here: the last five characters of "x.ndjson" are "djson",
    // not ".json".
    for (const auto& name : FolderListing::visibleNames(directory_))
        if (text::endsWith(name, ".json")) result.push_back(name.substr(0, name.size() - 5));
    // Comparing as text gives time order because the date and time digits have a fixed width:
    // "20240101-…" sorts above "20231231-…".
    std::sort(result.begin(), result.end(), std::greater<>());
    return result;
}

std::optional<HistoryEntry> HistoryStore::read(const std::string& id) const {
    try {
        return BrindlewickJSON::decode<HistoryEntry>(readFile(directory_ / (id + ".json"), FileLimit::state));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HistoryList HistoryStore::list(std::optional<long long> limit, const std::optional<std::string>& packageId) const {
    std::vector<std::string> all = ids();
    HistoryList result;
    result.total = static_cast<std::int64_t>(all.size());
    std::int64_t concerning = 0;
    // Every file is read, also past the limit: one that cannot be read is named wherever it lies, never
    // counted among the older entries that a larger limit would show.
    for (const auto& id : all) {
        auto entry = read(id);
        if (!entry) {
            // Reported even when a package is asked for, since an entry that cannot be decoded
            // cannot be shown to have nothing to do with it.
            result.unreadable.push_back((directory_ / (id + ".json")).string());
            continue;
        }
        // The filter runs before the limit, so `concerning` also counts matches that are not
        // returned. With five files, one unreadable and three about the package, a limit of 2
        // gives two entries and a total of 3 + 1 = 4. The summary is searched too because a failed
        // or skipped package may have no change in the entry.
        if (packageId) {
            bool changed =
                std::any_of(entry->changes.begin(), entry->changes.end(),
                            [&](const HistoryEntry::Change& change) { return change.packageId == *packageId; });
            if (!changed && !mentions(entry->summary, *packageId)) continue;
            ++concerning;
        }
        // A limit of 0 returns no entries, yet still yields the total and the unreadable files.
        if (limit && static_cast<long long>(result.entries.size()) >= *limit) continue;
        result.entries.push_back(std::move(*entry));
    }
    // For one package the older entries a larger limit would show are that package's: the entries of other
    // packages are no part of this list's total.
    if (packageId) result.total = concerning + static_cast<std::int64_t>(result.unreadable.size());
    return result;
}

std::optional<HistoryEntry> HistoryStore::entry(const std::string& id) const {
    // The form is checked before the id becomes part of a path, so text with separators or dots
    // never reaches the folder. list() and lastChange() call read() directly because their ids
    // come from the folder's own names.
    if (!isValidID(id)) return std::nullopt;
    return read(id);
}

std::optional<HistoryDetail> HistoryStore::detail(const std::string& id) const {
    auto found = entry(id);
    if (!found) return std::nullopt;
    std::string text;
    // A log that cannot be read leaves the text empty: the entry is still returned, with no
    // events.
    try {
        text = readFile(directory_ / (id + ".ndjson"), FileLimit::document);
    } catch (const std::exception&) {
    }
    HistoryDetail result;
    result.entry = std::move(*found);
    for (const auto& piece : text::split(text::validUTF8(text), "\n", true)) {
        // Each line is decoded on its own, so a damaged one, such as a line cut short, costs only
        // that event.
        try {
            result.log.push_back(BrindlewickJSON::decode<LogEvent>(piece));
        } catch (const std::exception&) {
        }
    }
    return result;
}

std::optional<HistoryEntry::Change> HistoryStore::lastChange(const std::string& packageId,
                                                             const std::string& current) const {
    for (const auto& id : ids()) {
        auto found = read(id);
        if (!found) continue;
        for (const auto& change : found->changes) {
            if (change.packageId != packageId) continue;
            // Entries whose `before` is the current version, or that have none (an install), lead
            // nowhere else, so the search goes on to the next older entry. With "2.0" installed, a
            // newest entry 2.0 → 2.1 is passed over and an older 1.9 → 2.0 is returned. Only the
            // package's first change in an entry is considered.
            if (change.before && *change.before != current) return change;
            break;
        }
    }
    return std::nullopt;
}

std::size_t HistoryStore::clear() const {
    std::size_t removed = 0;
    auto listing = FolderListing::list(directory_, FolderListing::Hidden::included, FolderListing::Order::asListed);
    for (const auto& text : listing.names) {
        fs::path name = text;
        bool isEntry = text::endsWith(text, ".json");
        std::string id;
        if (isEntry)
            id = text.substr(0, text.size() - 5);
        else if (text::endsWith(text, ".ndjson"))
            id = text.substr(0, text.size() - 7);
        else
            continue;
        if (!isValidID(id)) continue;
        std::error_code removal;
        // fs::remove returns false without an error when the file is already gone, for instance
        // pruned by another run; only a real error stops the loop. Files removed before that stay
        // removed.
        if (!fs::remove(directory_ / name, removal) && removal)
            throw FileError::fromErrno(directory_ / name, removal.value());
        // Only the .json counts, so a pair is one entry and a log left alone is removed without
        // being counted.
        if (isEntry) ++removed;
    }
    return removed;
}

static std::map<std::string, std::optional<std::string>> versionMap(const std::optional<ScanReport>& report) {
    std::map<std::string, std::optional<std::string>> versions;
    if (!report) return versions;
    // emplace keeps the first version when a report lists the same id twice.
    for (const auto& package : report->packages) versions.emplace(package.id(), package.installedVersion);
    return versions;
}

std::vector<HistoryEntry::Change> HistoryStore::changes(const std::optional<ScanReport>& before,
                                                        const std::optional<ScanReport>& after,
                                                        const std::vector<std::string>& touched) {
    // A guess (the version before, or none) would be recorded as a fact.
    if (!after) return {};
    auto versionsBefore = versionMap(before);
    auto versionsAfter = versionMap(after);
    std::vector<std::string> ids;
    // The ids already in `ids`: an action of thousands of packages looks each one up once.
    std::set<std::string> listed;
    // Only ids with a colon are package ids, manager first; others, such as a bare manager id, are
    // left to managerChanges().
    for (const auto& id : touched)
        if (text::contains(id, ":")) {
            ids.push_back(id);
            listed.insert(id);
        }
    // Without a report from before, every package in the later one would look newly installed, so
    // then only the touched ids are compared.
    if (before && after) {
        // The later report may cover only some managers. A package of a manager that was not
        // scanned again is missing from it and would otherwise be recorded as removed.
        std::set<ManagerKind> rescanned;
        for (const auto& status : after->managers) rescanned.insert(status.kind);
        std::set<std::string> keys;
        for (const auto& [id, version] : versionsBefore) keys.insert(id);
        for (const auto& [id, version] : versionsAfter) keys.insert(id);
        for (const auto& id : keys) {
            auto b = versionsBefore.find(id);
            auto a = versionsAfter.find(id);
            std::optional<std::string> vb = b == versionsBefore.end() ? std::nullopt : b->second;
            std::optional<std::string> va = a == versionsAfter.end() ? std::nullopt : a->second;
            if (vb == va) continue;
            auto pieces = text::split(id, ":", true);
            if (pieces.empty()) continue;
            auto manager = ManagerKinds::fromRawValue(pieces.front());
            if (!manager || !rescanned.count(*manager)) continue;
            // The insert fails for ids already taken from `touched`, so those keep their earlier
            // place; the rest follow in id order, as `keys` is a sorted set.
            if (listed.insert(id).second) ids.push_back(id);
        }
    }
    std::vector<HistoryEntry::Change> result;
    for (const auto& id : ids) {
        HistoryEntry::Change change;
        change.packageId = id;
        auto b = versionsBefore.find(id);
        if (b != versionsBefore.end()) change.before = b->second;
        auto a = versionsAfter.find(id);
        if (a != versionsAfter.end()) change.after = a->second;
        // A package the action touched whose version stayed the same did not change ("8.0 → 8.0"), nor did one
        // that is listed neither before nor after ("– → –": an install that installed nothing).
        if (change.before == change.after) continue;
        result.push_back(std::move(change));
    }
    return result;
}

std::vector<HistoryEntry::Change> HistoryStore::managerChanges(const std::vector<ManagerStatus>& before,
                                                               const std::vector<ManagerStatus>& after,
                                                               const std::vector<std::string>& touched) {
    auto versions = [](const std::vector<ManagerStatus>& statuses) {
        std::map<std::string, std::optional<std::string>> map;
        for (const auto& status : statuses) map.emplace(ManagerKinds::rawValue(status.kind), status.version);
        return map;
    };
    auto versionsBefore = versions(before);
    auto versionsAfter = versions(after);
    std::vector<HistoryEntry::Change> result;
    // Ids are looked up whole among the managers' raw values. One that matches no manager has no
    // version on either side, so it drops out as unchanged.
    for (const auto& id : touched) {
        HistoryEntry::Change change;
        change.packageId = id;
        if (auto b = versionsBefore.find(id); b != versionsBefore.end()) change.before = b->second;
        if (auto a = versionsAfter.find(id); a != versionsAfter.end()) change.after = a->second;
        if (change.before == change.after) continue;
        result.push_back(std::move(change));
    }
    return result;
}

bool HistoryStore::mentions(const ActionSummary& summary, const std::string& packageId) {
    auto has = [&](const std::vector<std::string>& ids) {
        return std::find(ids.begin(), ids.end(), packageId) != ids.end();
    };
    if (has(summary.succeeded) || has(summary.failed)) return true;
    return std::any_of(summary.skipped.begin(), summary.skipped.end(),
                       [&](const ActionSummary::Skipped& skipped) { return skipped.packageId == packageId; });
}

} // namespace brindlewick
