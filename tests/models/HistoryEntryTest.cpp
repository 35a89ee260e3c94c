/*
 * Pins down the JSON form of history entries, lists, details and manager plans, and the ids made
 * from a start time. Most tests build a value, encode it, compare the text or read it back, then
 * damage a document and expect DecodingError. The history tests of JSON and exit codes share
 * sampleEntry, so a change to it also reaches their expected strings and counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "models/HistoryEntry.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"
#include "models/ManagerPlan.hpp"
#include "models/util/Regex.hpp"

using namespace brindlewick;

namespace {
Date historyDate(const char* iso) { return *dates::parseISO8601(iso); }

// The three changes cover both versions known, no version before and no version after, which the
// null checks in the first test depend on.
HistoryEntry sampleEntry(std::int32_t exitCode = 0) {
    ActionSummary summary{ActionSummary::Action::update, {"brew:wget"}, {}, {}, false, {}};
    return {"20250302-140509-750-0a1b2c3d",
            ActionSummary::Action::update,
            "brindlewick update brew:wget",
            "terminal",
            historyDate("2025-03-02T14:05:09Z"),
            historyDate("2025-03-02T14:06:00Z"),
            exitCode,
            summary,
            {{"brew:wget", "1.24.4", "1.24.5"}, {"brew:new", std::nullopt, "1.0"}, {"brew:gone", "2.0", std::nullopt}},
            12};
}
} // namespace

TEST(HistoryEntry, WritesAllKeysAndNullVersions) {
    json j = sampleEntry();
    // The ten keys match the ten values in sampleEntry; succeeded is a method on the entry and
    // must stay out of the document.
    EXPECT_EQ(j.size(), 10u);
    EXPECT_FALSE(j.contains("succeeded"));
    EXPECT_EQ(j["changes"].dump(), R"([{"after":"1.24.5","before":"1.24.4","packageId":"brew:wget"},)"
                                   R"({"after":"1.0","before":null,"packageId":"brew:new"},)"
                                   R"({"after":null,"before":"2.0","packageId":"brew:gone"}])");
    // Writing spells out an unknown version as null, but reading also takes a change whose key is
    // absent.
    auto change =
        BrindlewickJSON::decode<HistoryEntry::Change>(std::string_view(R"({"packageId":"npm:x","after":"2"})"));
    EXPECT_EQ(change, (HistoryEntry::Change{"npm:x", std::nullopt, "2"}));
    EXPECT_EQ(change.id(), "npm:x");
    EXPECT_EQ(BrindlewickJSON::encode(change, false), R"({"after":"2","before":null,"packageId":"npm:x"})");
    EXPECT_EQ(BrindlewickJSON::decode<HistoryEntry>(std::string_view(BrindlewickJSON::encode(sampleEntry(), true))),
              sampleEntry());
}

TEST(HistoryEntry, EveryKeyIsRequired) {
    json full = sampleEntry();
    // Both edits go to copies, so the loop can walk full while keys are removed, and each failure
    // has a single cause.
    for (const auto& [key, value] : full.items()) {
        json missing = full;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<HistoryEntry>(missing), DecodingError) << key;
        json null = full;
        null[key] = nullptr;
        EXPECT_THROW(BrindlewickJSON::decode<HistoryEntry>(null), DecodingError) << key;
    }
    // 1.5 is a number but not a whole one, and the last row shows that an optional version may be
    // absent but not of the wrong type.
    const std::pair<const char*, json> wrong[] = {
        {"action", "upgrade"},
        {"exitCode", "0"},
        {"logLines", 1.5},
        {"startedAt", "yesterday"},
        {"changes", json::array({{{"packageId", 3}}})},
        {"changes", json::array({{{"packageId", "a"}, {"before", 1}}})},
    };
    for (const auto& [key, value] : wrong) {
        json bad = full;
        bad[key] = value;
        EXPECT_THROW(BrindlewickJSON::decode<HistoryEntry>(bad), DecodingError) << key << " " << value.dump();
    }
    // Unlike action, origin takes a word that no list names.
    full["origin"] = "cron";
    EXPECT_EQ(BrindlewickJSON::decode<HistoryEntry>(full).origin, "cron");
}

TEST(HistoryEntry, SucceededOnlyForExitCodeZero) {
    for (auto [code, expected] : {std::pair{0, true}, {1, false}, {4, false}})
        EXPECT_EQ(sampleEntry(code).succeeded(), expected) << code;
}

TEST(HistoryEntry, IdsHaveFixedWidthAndSortByStartTime) {
    // The parts and their hyphens add up to 8 + 1 + 6 + 1 + 3 + 1 + 8 = 28 characters.
    Regex form(R"(\d{8}-\d{6}-\d{3}-[0-9a-f]{8})");
    std::string earlier = HistoryEntry::makeId(historyDate("2025-03-02T14:05:09Z") + std::chrono::milliseconds(750));
    std::string later = HistoryEntry::makeId(historyDate("2025-03-02T14:05:10Z"));
    for (const auto& id : {earlier, later}) {
        EXPECT_EQ(id.size(), 28u);
        EXPECT_TRUE(form.fullMatch(id)) << id;
    }
    EXPECT_EQ(earlier.substr(16, 3), "750");
    // Text order is settled at the seconds, 140509 against 140510, so neither the 750 milliseconds
    // nor the hex tail can reverse it.
    EXPECT_LT(earlier, later);
}

TEST(HistoryEntry, IdsAreWrittenInUTCWhateverTheLocalZone) {
    const char* previous = std::getenv("TZ");
    // A later setenv may invalidate the pointer from getenv, so the old value is copied first.
    std::string saved = previous ? previous : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Berlin is an hour ahead of UTC in winter, so local time would give 00:30 on the next day and
    // change both parts of the id.
    std::string id = HistoryEntry::makeId(historyDate("2025-03-02T23:30:00Z"));
    // TZ belongs to the whole process and would leak into later tests. A variable that was unset
    // is removed again, because an empty TZ is not the same as none.
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(id.substr(0, 15), "20250302-233000");
}

TEST(HistoryEntry, ListAndDetailDocuments) {
    // The total is larger than the number of entries on purpose: it is carried as given, not
    // counted from the list.
    HistoryList list{{sampleEntry()}, 30};
    json j = list;
    EXPECT_EQ(j["total"], 30);
    auto back = BrindlewickJSON::decode<HistoryList>(j);
    EXPECT_EQ(back.entries, list.entries);
    EXPECT_EQ(back.total, 30);
    EXPECT_THROW(BrindlewickJSON::decode<HistoryList>(json{{"entries", json::array()}}), DecodingError);

    HistoryDetail detail{sampleEntry(),
                         {LogEvent(LogEvent::Kind::progress, historyDate("2025-03-02T14:05:09Z"), ManagerKind::brew,
                                   std::nullopt, "Updating wget")}};
    json d = detail;
    // The event has no package id, and its key is left out here, whereas a change writes null.
    EXPECT_EQ(d["log"].dump(),
              R"([{"line":"Updating wget","manager":"brew","timestamp":"2025-03-02T14:05:09Z","type":"progress"}])");
    auto read = BrindlewickJSON::decode<HistoryDetail>(d);
    ASSERT_EQ(read.log.size(), 1u);
    EXPECT_EQ(read.log[0].line, "Updating wget");
    // The timestamp is valid, so the unknown type of one event must be what makes the whole detail
    // fail.
    d["log"].push_back({{"type", "chatter"}, {"timestamp", "2025-03-02T14:05:09Z"}});
    EXPECT_THROW(BrindlewickJSON::decode<HistoryDetail>(d), DecodingError);
    EXPECT_THROW(BrindlewickJSON::decode<HistoryDetail>(json{{"entry", json(sampleEntry())}}), DecodingError);
}

TEST(ManagerPlan, EncodingAndStrictReading) {
    EXPECT_EQ(BrindlewickJSON::encode(ManagerPlan{}, false), R"({"items":[],"skipped":[]})");
    ManagerPlan plan{
        {{ManagerKind::pipx, "brew install --formula pipx", false}, {ManagerKind::port, "port selfupdate", true}},
        {{"brew", "already installed", std::nullopt}}};
    EXPECT_EQ(BrindlewickJSON::encode(plan, false),
              R"({"items":[{"command":"brew install --formula pipx","manager":"pipx","needsAdmin":false},)"
              R"({"command":"port selfupdate","manager":"port","needsAdmin":true}],)"
              R"("skipped":[{"packageId":"brew","reason":"already installed"}]})");
    EXPECT_EQ(BrindlewickJSON::decode<ManagerPlan>(json(plan)), plan);
    // Equality depends on the order of the items, not just on which ones are present.
    ManagerPlan swapped{{plan.items[1], plan.items[0]}, plan.skipped};
    EXPECT_NE(swapped, plan);
    // Each text drops or spoils one thing, so a reader that fills in a default for it fails the
    // test.
    const char* bad[] = {
        R"({"items":[]})",
        R"({"skipped":[]})",
        R"({"items":null,"skipped":[]})",
        R"({"items":[{"command":"x","manager":"apt","needsAdmin":false}],"skipped":[]})",
        R"({"items":[{"command":"x","manager":"brew"}],"skipped":[]})",
        R"({"items":[{"manager":"brew","needsAdmin":false}],"skipped":[]})",
        R"({"items":[{"command":"x","manager":"brew","needsAdmin":"no"}],"skipped":[]})",
        R"({"items":[],"skipped":[{"packageId":"brew"}]})",
    };
    for (const char* text : bad)
        EXPECT_THROW(BrindlewickJSON::decode<ManagerPlan>(std::string_view(text)), DecodingError) << text;
}
