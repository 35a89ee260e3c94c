/*
 * Exercises a JSON file of earlier package versions inside temporary folders: changes go in
 * through a store, then come back either as the entry it returns or as the bytes on disk. Where a
 * date is compared, the clock is handed to the store as a function, so recordedAt is predictable.
 * Several cases open a fresh store on the same path for each step, which makes the file, not an
 * object's memory, carry the state. Content that cannot be decoded has two outcomes: a lookup
 * returns nothing, while a record throws and leaves the bytes as they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "TestSupport.hpp"
#include "core/history/VersionStore.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Dates.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The parse result is dereferenced without a check, so the text must be a date the parser accepts,
// such as 2026-11-07T09:30:12Z.
Date storeDate(const char* text) { return *dates::parseISO8601(text); }

// The name fills two constructor arguments. Callers depend on manager and name together giving the
// id, so brew and "wget" must match "brew:wget" in a summary.
ManagedPackage storedPackage(ManagerKind manager, const std::string& name, const std::string& version) {
    return ManagedPackage(manager, name, name, version, std::nullopt, false, {}, ManagedPackage::InstallReason::unknown,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
}

TEST(VersionStore, RecordsOneEntryPerPackageSortedById) {
    TempDir dir;
    // The config folder does not exist yet; the first record has to create it along with the file.
    VersionStore store(dir / "config" / "previous-versions.json", [] { return storeDate("2026-11-07T09:30:12Z"); });
    EXPECT_EQ(store.previous("brew:wget"), std::nullopt);
    // The cask is recorded first although its id sorts after brew:wget, so the text below shows
    // that order comes from the id and not from the time of recording.
    store.record("cask:firefox", "120.0", "121.0");
    store.record("brew:wget", "1.0", std::nullopt);
    // Replaces the entry just made for the same id: 1.0 without a successor gives way to 1.1
    // replaced by 1.2, and the id still has one entry.
    store.record("brew:wget", "1.1", "1.2");
    store.record("brew:wget", "1.2", "1.2"); // nothing changed: the entry stays
    // Pins the whole text: keys in alphabetical order, two-space indents, no newline at the end
    // and schema version 1 for a new file. A change in the encoder's layout fails here even if the
    // data is equal.
    EXPECT_EQ(dir.read("config/previous-versions.json"),
              "{\n  \"entries\": [\n"
              "    {\n      \"id\": \"brew:wget\",\n      \"recordedAt\": \"2026-11-07T09:30:12Z\",\n"
              "      \"replacedBy\": \"1.2\",\n      \"version\": \"1.1\"\n    },\n"
              "    {\n      \"id\": \"cask:firefox\",\n      \"recordedAt\": \"2026-11-07T09:30:12Z\",\n"
              "      \"replacedBy\": \"121.0\",\n      \"version\": \"120.0\"\n    }\n"
              "  ],\n  \"schemaVersion\": 1\n}");
    store.record("npm:x", "1", std::nullopt);
    EXPECT_EQ(store.previous("npm:x"),
              (VersionStore::Entry{"npm:x", "1", std::nullopt, storeDate("2026-11-07T09:30:12Z")}));
    // Ids are compared with case, so this lookup misses the brew:wget entry that is present.
    EXPECT_EQ(store.previous("BREW:wget"), std::nullopt);
}

// The changes of one action in one batch leave the file as the same changes recorded one by one.
TEST(VersionStore, ABatchRecordsAsTheSameChangesOneByOne) {
    // The order matters: brew:wget first gets 1.0 without a successor, then 1.1 to 1.2, and the
    // last 1.2 to 1.2 must not disturb that. npm:y goes from 1 to 1 and must leave no entry.
    const std::vector<VersionStore::Change> changes = {
        {"cask:firefox", "120.0", "121.0"}, {"brew:wget", "1.0", std::nullopt}, {"brew:wget", "1.1", "1.2"},
        {"brew:wget", "1.2", "1.2"},        {"brew:x", "2.0", std::nullopt},    {"npm:y", "1", "1"},
    };
    TempDir dir;
    auto now = [] { return storeDate("2026-11-07T09:30:12Z"); };
    // brew:x went from 1.0 to 2.0 before, and a hand edit left two entries of brew:dup, which no change names.
    // The repeat without a new version keeps brew:x's way back; brew:dup keeps both entries, in their order.
    const std::string earlier = R"({"schemaVersion": 1, "entries": [
        {"id": "brew:x", "version": "1.0", "replacedBy": "2.0", "recordedAt": "2026-11-01T08:00:00Z"},
        {"id": "brew:dup", "version": "3", "recordedAt": "2026-11-01T08:00:00Z"},
        {"id": "brew:dup", "version": "2", "recordedAt": "2026-11-01T08:00:00Z"}]})";
    dir.write("one/previous-versions.json", earlier);
    dir.write("batch/previous-versions.json", earlier);
    // A new store for each change forces every step to start from the file its predecessor left.
    for (const auto& change : changes)
        VersionStore(dir / "one" / "previous-versions.json", now)
            .record(change.id, change.previousVersion, change.replacedBy);
    VersionStore(dir / "batch" / "previous-versions.json", now).recordAll(changes);
    // Comparing bytes covers entry order and dates too, which works because both paths share one
    // fixed clock.
    EXPECT_EQ(dir.read("batch/previous-versions.json"), dir.read("one/previous-versions.json"));
    EXPECT_EQ(VersionStore(dir / "batch" / "previous-versions.json").previous("brew:x")->replacedBy, "2.0");
    // With two entries for one id, the lookup returns the one that stands first in the file: 3,
    // not 2.
    EXPECT_EQ(VersionStore(dir / "batch" / "previous-versions.json").previous("brew:dup")->version, "3");

    // Only repeats that changed nothing: the file is not written again.
    dir.write("repeat/previous-versions.json", earlier);
    // brew:x is already recorded as 1.0 to 2.0, so finding it at 2.0 adds nothing. The
    // hand-written layout differs from what the store writes, so even a rewrite of equal data
    // would show in the next check.
    VersionStore(dir / "repeat" / "previous-versions.json", now).recordAll({{"brew:x", "2.0", std::nullopt}});
    EXPECT_EQ(dir.read("repeat/previous-versions.json"), earlier);

    // A batch with nothing to record writes nothing, not even a file.
    VersionStore(dir / "empty" / "previous-versions.json", now).recordAll({{"npm:y", "1", "1"}});
    EXPECT_FALSE(fs::exists(dir / "empty" / "previous-versions.json"));
}

TEST(VersionStore, ARepeatThatChangedNothingKeepsTheWayBack) {
    // The first action took brew:x from 1.0 to 2.0; a repeat (a resumed run) finds it at 2.0.
    struct Case {
        std::optional<std::string> replacedBy;
        VersionStore::Entry expected;
    };
    Date first = storeDate("2026-11-07T09:30:12Z");
    Date later = storeDate("2026-11-08T10:00:00Z");
    // The clocks are a day apart, so the date tells which action's entry survived. No successor,
    // or 2.0 to 2.0, keeps 1.0 to 2.0 with the first date; 2.0 to 3.0 is a real change and
    // replaces it with the later date.
    const Case cases[] = {
        {std::nullopt, {"brew:x", "1.0", "2.0", first}},
        {"2.0", {"brew:x", "1.0", "2.0", first}},
        {"3.0", {"brew:x", "2.0", "3.0", later}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::path file = dir / "previous-versions.json";
        VersionStore(file, [&] { return first; }).record("brew:x", "1.0", "2.0");
        VersionStore(file, [&] { return later; }).record("brew:x", "2.0", c.replacedBy);
        EXPECT_EQ(VersionStore(file).previous("brew:x"), c.expected) << c.replacedBy.value_or("(none)");
    }
    // Without an earlier entry that leads to it, a version without a known successor is remembered.
    TempDir dir;
    VersionStore store(dir / "previous-versions.json", [&] { return later; });
    store.record("brew:y", "2.0", std::nullopt);
    EXPECT_EQ(store.previous("brew:y"), (VersionStore::Entry{"brew:y", "2.0", std::nullopt, later}));
}

TEST(VersionStore, KeepsTheSchemaVersionAndRemovesHandMadeDuplicates) {
    TempDir dir;
    // Schema version 7 differs from the 1 given to new files, so a record that reset the number
    // would be noticed.
    dir.write("v.json", R"({"schemaVersion":7,"entries":[
        {"id":"brew:a","version":"1","recordedAt":"2026-01-01T00:00:00Z"},
        {"id":"brew:a","version":"2","recordedAt":"2026-01-01T00:00:00Z"}]})");
    VersionStore store(dir / "v.json", [] { return storeDate("2026-11-07T09:30:12Z"); });
    // A change that names a duplicated id folds its entries into one; duplicates that no change
    // names stay, as the batch test shows.
    store.record("brew:a", "3", "4");
    auto file = BrindlewickJSON::decode<VersionStore::File>(dir.read("v.json"));
    EXPECT_EQ(file.schemaVersion, 7);
    // Must be an ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].version, "3");
}

TEST(VersionStore, ADamagedFileIsNeitherReadNorOverwritten) {
    TempDir dir;
    dir.write("v.json", "{broken");
    VersionStore store(dir / "v.json");
    EXPECT_EQ(store.previous("brew:a"), std::nullopt);
    // A lookup may treat the damaged file as empty, but a record may not: writing would replace
    // content that could not be read.
    EXPECT_THROW(store.record("brew:a", "1", "2"), DecodingError);
    ActionSummary summary;
    summary.succeeded = {"brew:a"};
    ScanReport report;
    // brew:a is in both the summary and the scan, so the call has something to record and really
    // meets the damaged file.
    report.packages = {storedPackage(ManagerKind::brew, "a", "1")};
    store.recordSucceeded(summary, report, {}); // swallowed
    EXPECT_EQ(dir.read("v.json"), "{broken");
}

TEST(VersionStore, ConcurrentRecordsAreNotLost) {
    TempDir dir;
    fs::path file = dir / "config" / "previous-versions.json";
    std::vector<std::thread> threads;
    // Eight threads write ten ids each, such as npm:p3-7, with none shared, so all 80 must be in
    // the file. A read and write that overlapped with another thread's would drop some.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&file, i] {
            // Each thread owns its store, so a lock held inside one object would not be enough to
            // pass.
            VersionStore own(file);
            for (int j = 0; j < 10; ++j) own.record("npm:p" + std::to_string(i) + "-" + std::to_string(j), "1", "2");
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(BrindlewickJSON::decode<VersionStore::File>(dir.read("config/previous-versions.json")).entries.size(),
              80u);
}

TEST(VersionStore, ReadErrorTellsADamagedFileFromAMissingOne) {
    TempDir dir;
    VersionStore missing(dir / "missing.json");
    EXPECT_EQ(missing.readError(), std::nullopt);
    dir.write("good.json", R"({"schemaVersion":1,"entries":[]})");
    EXPECT_EQ(VersionStore(dir / "good.json").readError(), std::nullopt);

    dir.write("broken.json", "{broken");
    fs::create_directories(dir / "folder.json");
    // Opening a FIFO without a writer normally blocks, so this also checks that readError returns
    // at all. The ASSERT matters because a FIFO that was not created would count as a missing
    // file, which is no error.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    for (const char* name : {"broken.json", "folder.json", "fifo.json"})
        EXPECT_NE(VersionStore(dir / name).readError(), std::nullopt) << name;
}

TEST(VersionStore, OnlyWholeSecondDatesAndIntegerSchemaVersionsAreReadable) {
    // Each text departs from the readable form in one place: fractional seconds, an offset instead
    // of Z, a boolean schema version, a fractional one.
    const char* unreadable[] = {
        R"({"schemaVersion":1,"entries":[{"id":"brew:a","version":"1","recordedAt":"2025-03-02T14:05:09.750Z"}]})",
        R"({"schemaVersion":1,"entries":[{"id":"brew:a","version":"1","recordedAt":"2025-03-02T14:05:09+01:00"}]})",
        R"({"schemaVersion":true,"entries":[{"id":"brew:a","version":"1","recordedAt":"2025-03-02T14:05:09Z"}]})",
        R"({"schemaVersion":1.5,"entries":[{"id":"brew:a","version":"1","recordedAt":"2025-03-02T14:05:09Z"}]})",
    };
    for (const char* content : unreadable) {
        SCOPED_TRACE(content);
        TempDir dir;
        dir.write("v.json", content);
        VersionStore store(dir / "v.json");
        EXPECT_EQ(store.previous("brew:a"), std::nullopt);
        // The record names another package, yet it still throws: one bad value makes the whole
        // file unreadable.
        EXPECT_THROW(store.record("brew:b", "1", "2"), DecodingError);
        EXPECT_EQ(dir.read("v.json"), content);
    }
    TempDir dir;
    dir.write("v.json",
              R"({"schemaVersion":1,"entries":[{"id":"brew:a","version":"1","recordedAt":"2025-03-02T14:05:09Z"}]})");
    EXPECT_EQ(VersionStore(dir / "v.json").previous("brew:a")->version, "1");
}

TEST(VersionStore, RecordsTheReplacedVersionsOfSucceededPackagesTheScanKnew) {
    TempDir dir;
    VersionStore store(dir / "v.json", [] { return storeDate("2026-11-07T09:30:12Z"); });
    ActionSummary summary;
    summary.succeeded = {"brew:wget", "brew:new", "npm:typescript", "pip:same"};
    summary.failed = {"brew:curl"};
    ScanReport report;
    // wget is listed twice, and the entry expected below takes 1.0, the version listed first.
    report.packages = {storedPackage(ManagerKind::brew, "wget", "1.0"), storedPackage(ManagerKind::brew, "wget", "0.9"),
                       storedPackage(ManagerKind::npm, "typescript", "5.4.0"),
                       storedPackage(ManagerKind::brew, "curl", "8.0"), storedPackage(ManagerKind::pip, "same", "2")};
    // The map gives the version found afterwards. An empty value for typescript still records
    // 5.4.0, without a successor. No entry arises for brew:new, which the scan lacks, for
    // brew:curl, which failed, or for pip:same, which stays at 2.
    store.recordSucceeded(summary, report, {{"brew:wget", "1.1"}, {"npm:typescript", std::nullopt}, {"pip:same", "2"}});
    EXPECT_EQ(store.previous("brew:wget"),
              (VersionStore::Entry{"brew:wget", "1.0", "1.1", storeDate("2026-11-07T09:30:12Z")}));
    EXPECT_EQ(store.previous("npm:typescript")->replacedBy, std::nullopt);
    for (std::string absent : {"brew:new", "brew:curl", "pip:same"})
        EXPECT_EQ(store.previous(absent), std::nullopt) << absent;
}

} // namespace
} // namespace brindlewick
