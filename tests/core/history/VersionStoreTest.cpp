#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/history/VersionStore.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;

Date storeDate(const char* text) {
    return *dates::parseISO8601(text);
}

ManagedPackage storedPackage(ManagerKind manager, const std::string& name, const std::string& version) {
    return ManagedPackage(manager, name, name, version, std::nullopt, false, {},
                          ManagedPackage::InstallReason::unknown, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, {});
}

TEST(VersionStore, RecordsOneEntryPerPackageSortedById) {
    TempDir dir;
    VersionStore store(dir / "config" / "previous-versions.json", [] { return storeDate("2026-11-07T09:30:12Z"); });
    EXPECT_EQ(store.previous("brew:wget"), std::nullopt);
    store.record("cask:firefox", "120.0", "121.0");
    store.record("brew:wget", "1.0", std::nullopt);
    store.record("brew:wget", "1.1", "1.2");
    store.record("brew:wget", "1.2", "1.2"); // nothing changed: the entry stays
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
    EXPECT_EQ(store.previous("BREW:wget"), std::nullopt);
}

TEST(VersionStore, KeepsTheSchemaVersionAndRemovesHandMadeDuplicates) {
    TempDir dir;
    dir.write("v.json", R"({"schemaVersion":7,"entries":[
        {"id":"brew:a","version":"1","recordedAt":"2026-01-01T00:00:00Z"},
        {"id":"brew:a","version":"2","recordedAt":"2026-01-01T00:00:00Z"}]})");
    VersionStore store(dir / "v.json", [] { return storeDate("2026-11-07T09:30:12Z"); });
    store.record("brew:a", "3", "4");
    auto file = BrindlewickJSON::decode<VersionStore::File>(dir.read("v.json"));
    EXPECT_EQ(file.schemaVersion, 7);
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].version, "3");
}

TEST(VersionStore, ADamagedFileIsNeitherReadNorOverwritten) {
    TempDir dir;
    dir.write("v.json", "{broken");
    VersionStore store(dir / "v.json");
    EXPECT_EQ(store.previous("brew:a"), std::nullopt);
    EXPECT_THROW(store.record("brew:a", "1", "2"), DecodingError);
    ActionSummary summary;
    summary.succeeded = {"brew:a"};
    ScanReport report;
    report.packages = {storedPackage(ManagerKind::brew, "a", "1")};
    store.recordSucceeded(summary, report, {}); // swallowed
    EXPECT_EQ(dir.read("v.json"), "{broken");
}

TEST(VersionStore, OnlyWholeSecondDatesAndIntegerSchemaVersionsAreReadable) {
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
    report.packages = {storedPackage(ManagerKind::brew, "wget", "1.0"), storedPackage(ManagerKind::brew, "wget", "0.9"),
                       storedPackage(ManagerKind::npm, "typescript", "5.4.0"),
                       storedPackage(ManagerKind::brew, "curl", "8.0"), storedPackage(ManagerKind::pip, "same", "2")};
    store.recordSucceeded(summary, report,
                          {{"brew:wget", "1.1"}, {"npm:typescript", std::nullopt}, {"pip:same", "2"}});
    EXPECT_EQ(store.previous("brew:wget"),
              (VersionStore::Entry{"brew:wget", "1.0", "1.1", storeDate("2026-11-07T09:30:12Z")}));
    EXPECT_EQ(store.previous("npm:typescript")->replacedBy, std::nullopt);
    for (std::string absent : {"brew:new", "brew:curl", "pip:same"})
        EXPECT_EQ(store.previous(absent), std::nullopt) << absent;
}

} // namespace
} // namespace brindlewick
