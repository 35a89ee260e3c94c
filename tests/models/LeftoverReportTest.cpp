// The leftover records: labels in both languages, the JSON form with every key, and strict raw values.
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LeftoverReport.hpp"

using namespace brindlewick;
using Category = LeftoverReport::Item::Category;

TEST(LeftoverReport, EveryKeyWrittenAndTotalsDerived) {
    LeftoverReport report;
    report.generatedAt = *dates::parseISO8601("2026-01-01T00:00:00Z");
    report.name = "Notes";
    json empty = report;
    // A report with just a date and a name still writes eight keys: absent values as null, items
    // as [] and the total as 0.
    EXPECT_EQ(empty, BrindlewickJSON::parse(R"({"generatedAt":"2026-01-01T00:00:00Z","name":"Notes","bundleID":null,
        "appPath":null,"appInstalled":false,"items":[],"totalBytes":0,"error":null})"));
    report.items = {{"/h/Library/Caches/x", Category::caches, LeftoverReport::Item::Match::name, 30, std::nullopt},
                    {"/h/Library/Logs/x", Category::logs, LeftoverReport::Item::Match::bundleID, 12, "unread"}};
    // 30 + 12 = 42: the second item's bytes count although it carries an error.
    EXPECT_EQ(json(report)["totalBytes"], 42);
    EXPECT_EQ(json(report)["items"][0],
              BrindlewickJSON::parse(
                  R"({"path":"/h/Library/Caches/x","category":"caches","match":"name","sizeBytes":30,"error":null})"));
    EXPECT_EQ(json(report)["items"][1]["error"], "unread");
    EXPECT_EQ(BrindlewickJSON::decode<LeftoverReport>(json(report).dump()).items, report.items);

    json changed = report;
    // The stored total is ignored: after decoding, totalBytes() adds up the items again and gives
    // 42, not 1. The erased error key reads as no error and is written back as null.
    changed["totalBytes"] = 1;
    changed.erase("error");
    auto decoded = BrindlewickJSON::decode<LeftoverReport>(changed);
    EXPECT_EQ(decoded.totalBytes(), 42);
    EXPECT_FALSE(decoded.error.has_value());
    EXPECT_TRUE(json(decoded)["error"].is_null());
    // The false total and the missing error were accepted just above, so the capital in the
    // category is what makes this decode throw.
    changed["items"][0]["category"] = "Caches";
    EXPECT_THROW(BrindlewickJSON::decode<LeftoverReport>(changed), DecodingError);
}

TEST(LeftoverReport, CategoryLabels) {
    struct Case {
        Category category;
        const char* english;
        const char* german;
    };
    // "Application Support" and "Group Containers" are expected unchanged in German, while the
    // other labels are translated.
    const Case cases[] = {{Category::applicationSupport, "Application Support", "Application Support"},
                          {Category::preferences, "Preferences", "Einstellungen"},
                          {Category::savedState, "Saved window state", "Fensterzustand"},
                          {Category::webData, "Web data", "Webdaten"},
                          {Category::other, "Other", "Sonstiges"},
                          {Category::groupContainers, "Group Containers", "Group Containers"}};
    for (const auto& c : cases) {
        L10n::setOverride(AppLanguage::en);
        EXPECT_EQ(displayName(c.category), c.english);
        L10n::setOverride(AppLanguage::de);
        EXPECT_EQ(displayName(c.category), c.german);
    }
    // A failed EXPECT lets the test run on to this reset. An ASSERT in the loop would return early
    // and leave German set for later tests.
    L10n::setOverride(std::nullopt);
}
