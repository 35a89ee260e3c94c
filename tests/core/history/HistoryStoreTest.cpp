/*
 * Tests a store that keeps each action as two files in one folder, an entry in <id>.json and its
 * events in <id>.ndjson. Ids start with the UTC time, so ordering by name puts the newest first,
 * and listing, pruning and the search for the last change build on that. Saving writes both files
 * and then removes the oldest entries beyond the limit. The comparisons of two scans need no
 * folder and supply the changes an entry records. Tests that touch the disk each use their own
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/history/HistoryStore.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Dates.hpp"
#include "models/util/Regex.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The parsed date is taken without a check, so the text must be valid ISO 8601.
Date historyDate(const char* text) { return *dates::parseISO8601(text); }

// All entries share the same times, so any order seen in the tests comes from the id alone. Two
// calls with equal arguments also give equal entries, which lets a test compare a stored entry
// with a fresh one.
HistoryEntry makeEntry(const std::string& id, std::vector<HistoryEntry::Change> changes = {},
                       ActionSummary summary = {}) {
    HistoryEntry entry;
    entry.id = id;
    entry.command = "brindlewick update --all";
    entry.origin = "terminal";
    entry.startedAt = historyDate("2026-11-07T09:30:12Z");
    entry.finishedAt = historyDate("2026-11-07T09:31:00Z");
    entry.summary = std::move(summary);
    entry.changes = std::move(changes);
    return entry;
}

// A larger n gives a later id: 1 becomes 20261107-093001-000-00000001. This holds up to 59, after
// which the seconds start again at 00 and the order breaks.
std::string idFor(int n) { return fmt::format("20261107-0930{:02}-000-0000{:04x}", n % 60, n); }

ManagedPackage historyPackage(ManagerKind manager, const std::string& name, const std::string& version) {
    return ManagedPackage(manager, name, name, version, std::nullopt, false, {}, ManagedPackage::InstallReason::unknown,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
}

TEST(HistoryStore, IdsAreBuiltFromUTCAndCheckedBeforeUse) {
    // The milliseconds are added separately so that their three digits can be checked. The last
    // eight hex digits are matched by pattern, not by value.
    std::string id = HistoryStore::makeID(historyDate("2026-11-07T09:30:12Z") + std::chrono::milliseconds(345));
    EXPECT_TRUE(Regex("20261107-093012-345-[0-9a-f]{8}").fullMatch(id)) << id;
    EXPECT_TRUE(HistoryStore::isValidID(id));
    // Ids become file names, so the check has to cover the whole text. Refused are a path, capital
    // hex digits, seven digits instead of eight, a valid id with .json after it, and the empty
    // string.
    for (std::string bad : {"notes", "../../etc/passwd", "20261107-093012-345-1A2B3C4D", "20261107-093012-345-1a2b3c4",
                            "20261107-093012-345-1a2b3c4d.json", ""})
        EXPECT_FALSE(HistoryStore::isValidID(bad)) << bad;
}

TEST(HistoryStore, WithoutAFolderEverythingIsEmptyAndSaveCreatesIt) {
    TempDir dir;
    // Neither of the two folder levels exists yet. Reading and clearing must treat that as an
    // empty history and not as an error, and the first save creates both.
    HistoryStore store(dir / "config" / "history", 1000);
    EXPECT_TRUE(store.ids().empty());
    EXPECT_EQ(store.list(std::nullopt, std::nullopt).total, 0);
    EXPECT_EQ(store.entry(idFor(1)), std::nullopt);
    EXPECT_FALSE(store.detail(idFor(1)).has_value());
    EXPECT_EQ(store.lastChange("brew:wget", "1.0"), std::nullopt);
    EXPECT_EQ(store.clear(), 0u);

    LogEvent event(LogEvent::Kind::standardOutput, historyDate("2026-11-07T09:30:13Z"), ManagerKind::brew, std::nullopt,
                   "ok");
    store.save(makeEntry(idFor(1)), {event});
    // The log holds one compact JSON object per line, each ended by a newline.
    EXPECT_EQ(dir.read("config/history/" + idFor(1) + ".ndjson"), BrindlewickJSON::encode(event, false) + "\n");
    auto detail = store.detail(idFor(1));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->entry, makeEntry(idFor(1)));
    ASSERT_EQ(detail->log.size(), 1u);
    EXPECT_EQ(detail->log[0].line, "ok");
}

TEST(HistoryStore, DetailKeepsReadableLogLinesInOrder) {
    TempDir dir;
    HistoryStore store(dir.path(), 1000);
    store.save(makeEntry(idFor(1)), {});
    // An action without events still gets its log file, an empty one.
    EXPECT_EQ(dir.read(idFor(1) + ".ndjson"), "");
    EXPECT_TRUE(store.detail(idFor(1))->log.empty());
    // Four lines, of which the blank one and "nope" cannot be read. They are passed over one by
    // one, so the line after them is still returned.
    dir.write(idFor(1) + ".ndjson",
              "{\"line\":\"a\",\"timestamp\":\"2026-11-07T09:30:13Z\",\"type\":\"stdout\"}\n\nnope\n"
              "{\"line\":\"b\",\"timestamp\":\"2026-11-07T09:30:14Z\",\"type\":\"stderr\"}\n");
    auto log = store.detail(idFor(1))->log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].line, "a");
    EXPECT_EQ(log[1].line, "b");
}

TEST(HistoryStore, SavingPrunesTheOldestButNeverStrayOrOrphanFiles) {
    TempDir dir;
    HistoryStore store(dir.path(), 3);
    dir.write("notes.json", "{}");
    dir.write(idFor(0) + ".ndjson", ""); // orphan log without entry
    // The stray notes.json counts towards the limit of 3 but is not removed. The third save makes
    // four files and drops entry 1, and the fourth drops entry 2, which leaves notes, 4 and 3.
    for (int n = 1; n <= 4; ++n) store.save(makeEntry(idFor(n)), {});
    EXPECT_EQ(store.ids(), (std::vector<std::string>{"notes", idFor(4), idFor(3)}));
    // A pruned entry takes its log with it. The log of id 0 is older still but has no entry, and
    // pruning goes by entries.
    EXPECT_FALSE(fs::exists(dir / (idFor(1) + ".ndjson")));
    EXPECT_TRUE(fs::exists(dir / (idFor(0) + ".ndjson")));
}

TEST(HistoryStore, ListCountsEveryFileOrThePackagesAndSkipsUnreadableOnes) {
    TempDir dir;
    HistoryStore store(dir.path(), 1000);
    // The same package appears once as failed and once only in a warning. A failure makes the
    // entry part of that package's history, a warning does not.
    ActionSummary failedCurl;
    failedCurl.failed = {"brew:curl"};
    ActionSummary warnedCurl;
    warnedCurl.warnings = {{"brew:curl", "deprecated", std::nullopt}};
    store.save(makeEntry(idFor(1), {{"brew:wget", "1.0", "1.1"}}), {});
    store.save(makeEntry(idFor(2), {}, failedCurl), {});
    store.save(makeEntry(idFor(3), {}, warnedCurl), {});
    store.save(makeEntry(idFor(4)), {});
    // Valid JSON, but the id is a number, so the file cannot be read as an entry.
    dir.write(idFor(5) + ".json", "{\"id\":1}");

    auto ids = [](const HistoryList& list) {
        std::vector<std::string> result;
        for (const auto& entry : list.entries) result.push_back(entry.id);
        return result;
    };
    struct Case {
        std::optional<long long> limit;
        std::optional<std::string> packageId;
        std::vector<std::string> expected;
        // Every file; for one package its own entries and the unreadable one, which might be its too.
        std::int64_t total;
    };
    // The unreadable file 5 is the newest but does not use up the limit, so a limit of 2 still
    // gives 4 and 3. The total is counted before the limit, and a limit of 0 returns the count
    // alone.
    const Case cases[] = {
        {2, std::nullopt, {idFor(4), idFor(3)}, 5}, {0, std::nullopt, {}, 5},
        {std::nullopt, "brew:curl", {idFor(2)}, 2}, {0, "brew:curl", {}, 2},
        {std::nullopt, "brew:wget", {idFor(1)}, 2},
    };
    for (const auto& c : cases) {
        HistoryList list = store.list(c.limit, c.packageId);
        EXPECT_EQ(ids(list), c.expected);
        EXPECT_EQ(list.total, c.total);
    }
}

TEST(HistoryStore, OnlyIdsOfTheStoresOwnFormAreReadOrCleared) {
    TempDir dir;
    HistoryStore store(dir / "history", 1000);
    store.save(makeEntry(idFor(1)), {});
    // Both foreign files hold entries that could be read, so it is the form of the id that keeps
    // them out and not their content.
    dir.write("secret.json", BrindlewickJSON::encode(makeEntry("secret"), true));
    dir.write("history/notes.json", BrindlewickJSON::encode(makeEntry("notes"), true));
    dir.write("history/keep.txt", "x");
    dir.write("history/" + idFor(9) + ".ndjson", "");
    EXPECT_FALSE(store.entry("../secret").has_value());
    EXPECT_FALSE(store.detail("notes").has_value());
    EXPECT_TRUE(store.detail(idFor(1)).has_value());

    // The result counts entries, not files: the log of id 9 has no entry and is deleted without
    // being counted. Unlike pruning, clearing does remove such logs.
    EXPECT_EQ(store.clear(), 1u);
    // ids() still names the foreign file, although entry and detail refuse to open it by that id.
    EXPECT_EQ(store.ids(), std::vector<std::string>{"notes"});
    EXPECT_TRUE(fs::exists(dir / "history/keep.txt"));
    EXPECT_FALSE(fs::exists(dir / ("history/" + idFor(9) + ".ndjson")));
    EXPECT_TRUE(fs::exists(dir / "secret.json"));
}

TEST(HistoryStore, LastChangeSkipsChangesFromTheCurrentVersion) {
    TempDir dir;
    HistoryStore store(dir.path(), 1000);
    store.save(makeEntry(idFor(1), {{"npm:typescript", "5.3.0", "5.4.0"}}), {});
    store.save(makeEntry(idFor(2), {{"npm:typescript", "5.4.0", "5.5.0"}, {"npm:typescript", "5.0.0", "5.5.0"}}), {});
    // The newer entry is searched first, but it moves away from 5.4.0, so the older change that
    // led to 5.4.0 is returned.
    EXPECT_EQ(store.lastChange("npm:typescript", "5.4.0"), (HistoryEntry::Change{"npm:typescript", "5.3.0", "5.4.0"}));
    // Two changes of the same entry end at 5.5.0, and the first one listed is taken.
    EXPECT_EQ(store.lastChange("npm:typescript", "5.5.0"), (HistoryEntry::Change{"npm:typescript", "5.4.0", "5.5.0"}));
    EXPECT_EQ(store.lastChange("npm:other", "1"), std::nullopt);
}

TEST(HistoryStore, ChangesListTouchedPackagesThenOtherChangesOfRescannedManagers) {
    ScanReport before;
    before.packages = {
        historyPackage(ManagerKind::brew, "wget", "1.0"), historyPackage(ManagerKind::brew, "curl", "8.0"),
        historyPackage(ManagerKind::npm, "left", "1.0"), historyPackage(ManagerKind::brew, "same", "2.0")};
    ScanReport after;
    // Only brew was scanned again. The npm package "left" is absent from the second scan for that
    // reason, and must not be reported as removed.
    after.managers = {ManagerStatus(ManagerKind::brew, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt)};
    after.packages = {historyPackage(ManagerKind::brew, "wget", "1.1"),
                      historyPackage(ManagerKind::brew, "curl", "8.1"),
                      historyPackage(ManagerKind::brew, "same", "2.0")};
    using Change = HistoryEntry::Change;
    // A touched package whose version stayed the same is no change.
    EXPECT_EQ(HistoryStore::changes(before, after, {"brew:wget", "brew:same", "brew"}),
              (std::vector<Change>{{"brew:wget", "1.0", "1.1"}, {"brew:curl", "8.0", "8.1"}}));
    // Without a scan after the action (a run cut off) no version after it is known, and none is claimed.
    EXPECT_EQ(HistoryStore::changes(before, std::nullopt, {"brew:wget", "pip:gone"}), std::vector<Change>{});

    // Both scans start from the same brew status, so the version set below is the only difference
    // between the copies.
    std::vector<ManagerStatus> managersBefore = before.managers = after.managers;
    managersBefore[0].version = "4.1";
    std::vector<ManagerStatus> managersAfter = after.managers;
    managersAfter[0].version = "4.2";
    // Each requested id is answered in turn: brew named twice gives its change twice, and an
    // unknown manager gives none. Callers that want a change once must pass each id once.
    EXPECT_EQ(HistoryStore::managerChanges(managersBefore, managersAfter, {"brew", "brew", "nothing"}),
              (std::vector<Change>{{"brew", "4.1", "4.2"}, {"brew", "4.1", "4.2"}}));
}

} // namespace
} // namespace brindlewick
