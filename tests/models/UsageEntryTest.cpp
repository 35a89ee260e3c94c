/*
 * Covers usage records, the report that sums them up, and the byte formatter used for sizes.
 * Entries are built by one helper, turned into JSON and back, and then broken key by key to see
 * which values are optional and which types are enforced. The report test shows that candidates
 * and reclaimable bytes are computed from the entries on each call, so a document cannot supply
 * them.
 */
#include <gtest/gtest.h>

#include "models/FormattedBytes.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/UsageEntry.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
// The id also serves as the name. Only the id, the candidate flag and the size vary, because the
// report's derived values depend on the last two.
UsageEntry entry(const char* id, bool candidate, std::optional<std::int64_t> size) {
    return {id,   ManagerKind::brew, id,       std::nullopt,     UsageEntry::Source::never, std::nullopt, size,
            true, candidate,         {"wget"}, "no use recorded"};
}
} // namespace

TEST(UsageEntry, AbsentValuesAreNullAndOptionalOnReading) {
    UsageEntry bare = entry("brew:wget", true, std::nullopt);
    EXPECT_EQ(
        BrindlewickJSON::encode(bare, false),
        R"({"checked":["wget"],"error":null,"installedAt":null,"isCandidate":true,"isLeaf":true,"lastUsed":null,"manager":"brew",)"
        R"("name":"brew:wget","packageId":"brew:wget","reason":"no use recorded","sizeBytes":null,"source":"never"})");
    EXPECT_EQ(BrindlewickJSON::decode<UsageEntry>(json(bare)), bare);
    UsageEntry full = bare;
    full.lastUsed = *dates::parseISO8601("2025-01-02T03:04:05Z");
    full.installedAt = *dates::parseISO8601("2024-01-02T03:04:05Z");
    // Larger than 32 bits can hold, so a narrower type on the way through JSON would show up here.
    full.sizeBytes = 5'000'000'000;
    full.source = UsageEntry::Source::accessTime;
    EXPECT_EQ(BrindlewickJSON::decode<UsageEntry>(json(full)), full);
    EXPECT_NE(std::hash<UsageEntry>{}(full), std::hash<UsageEntry>{}(bare));

    // An erased key has to read the same as the null that the writer puts there.
    json missing = bare;
    missing.erase("lastUsed");
    missing.erase("sizeBytes");
    EXPECT_EQ(BrindlewickJSON::decode<UsageEntry>(missing), bare);
    // Each pair replaces one value: null for a required text, an unknown source, a size given as
    // text, the number 1 for a flag, an unknown manager, and a single text where a list belongs.
    const std::pair<const char*, json> bad[] = {{"reason", nullptr}, {"source", "recently"}, {"sizeBytes", "5"},
                                                {"isLeaf", 1},       {"manager", "apt"},     {"checked", "wget"}};
    for (const auto& [key, value] : bad) {
        json broken = bare;
        broken[key] = value;
        EXPECT_THROW(BrindlewickJSON::decode<UsageEntry>(broken), DecodingError) << key;
    }
}

TEST(UsageEntry, SourceLabelsInBothLanguages) {
    const std::tuple<UsageEntry::Source, const char*, const char*> cases[] = {
        {UsageEntry::Source::spotlight, "last opened (Spotlight)", "zuletzt geöffnet (Spotlight)"},
        {UsageEntry::Source::accessTime, "last file access", "letzter Dateizugriff"},
        {UsageEntry::Source::shellHistory, "shell history", "Shell-Verlauf"},
        {UsageEntry::Source::never, "no use recorded", "keine Nutzung erfasst"},
        {UsageEntry::Source::unknown, "cannot be determined", "nicht feststellbar"},
    };
    for (const auto& [source, english, german] : cases) {
        L10n::setOverride(AppLanguage::en);
        EXPECT_EQ(displayName(source), english);
        L10n::setOverride(AppLanguage::de);
        EXPECT_EQ(displayName(source), german);
    }
    // The override outlasts the test unless it is cleared. EXPECT_EQ does not stop at a mismatch,
    // so a wrong label still leads here.
    L10n::setOverride(std::nullopt);
}

TEST(UsageReport, DerivedValuesAreComputedNotStored) {
    UsageReport report{
        *dates::parseISO8601("2025-03-02T14:05:09Z"),
        90,
        true,
        {"~/.zsh_history"},
        {entry("brew:a", true, 1000), entry("brew:b", false, 5000), entry("brew:c", true, std::nullopt)}};
    auto candidates = report.candidates();
    // ASSERT stops the test here, since the indexing below would otherwise read past the end of a
    // shorter list.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].packageId, "brew:a");
    EXPECT_EQ(candidates[1].packageId, "brew:c");
    // Of 1000, 5000 and an unknown size, the 5000 belongs to no candidate and the unknown size
    // adds nothing, which leaves 1000.
    EXPECT_EQ(report.reclaimableBytes(), 1000);
    EXPECT_EQ(UsageReport{}.reclaimableBytes(), 0);
    EXPECT_TRUE(UsageReport{}.candidates().empty());

    json j = report;
    // Five keys are written, so the derived values are not among them. The two planted below, an
    // empty list and a 7, must be ignored on reading.
    EXPECT_EQ(j.size(), 5u);
    j["candidates"] = json::array();
    j["reclaimableBytes"] = 7;
    auto back = BrindlewickJSON::decode<UsageReport>(j);
    EXPECT_EQ(back.entries, report.entries);
    EXPECT_EQ(back.reclaimableBytes(), 1000);
    for (const char* key : {"generatedAt", "thresholdDays", "historyHasTimestamps", "historySources", "entries"}) {
        json missing = report;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<UsageReport>(missing), DecodingError) << key;
    }
}

TEST(FormattedBytes, DecimalUnitsWithAdaptivePrecision) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'250'000, "1.3 MB"},
        {12'340'000, "12.3 MB"},
        {1'000'000'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'500'000'000, "1.5 GB"},
        {2'000'000'000'000, "2 TB"},
        {-2500, "-3 KB"},
    };
    // Units step by 1000, with no decimals for KB, up to one for MB and up to two for GB, trailing
    // zeros dropped. Halves round away from zero: 1500 gives 2 KB, -2500 gives -3 KB. Rounding can
    // move a value into the next unit: 999,499 stays at 999 KB, but 999,500 would round to 1000 KB
    // and is shown as 1 MB.
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(formattedBytes(bytes), expected) << bytes;
}
