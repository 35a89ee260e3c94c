// The disk usage records: derived totals, their JSON keys, and decoding that recomputes them.
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/DiskUsage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
// Sample with 100 bytes of packages, 20 of old versions and caches of 5 and 7. Caches sum to 12,
// the total is 100 + 20 + 12 = 132, and 20 + 12 = 32 can be reclaimed.
DiskUsageReport::Manager manager(ManagerKind kind) {
    return {kind, 3, 1, 100, 20, {{"Downloads", "/h/a", 5}, {"npm cache", "/h/b", 7}}};
}
} // namespace

TEST(DiskUsageReport, DerivedTotalsAndTheirKeys) {
    DiskUsageReport::Manager one = manager(ManagerKind::brew);
    EXPECT_EQ(one.cacheBytes(), 12);
    EXPECT_EQ(one.totalBytes(), 132);
    EXPECT_EQ(one.reclaimableBytes(), 32);
    json object = one;
    EXPECT_EQ(object["cacheBytes"], 12);
    EXPECT_EQ(object["totalBytes"], 132);
    // A manager's reclaimable bytes are computed but not written; only the report has that key.
    EXPECT_FALSE(object.contains("reclaimableBytes"));

    // Two equal managers double the sums: 2 × 132 = 264 and 2 × 32 = 64.
    DiskUsageReport report{*dates::parseISO8601("2026-01-01T00:00:00Z"), {one, manager(ManagerKind::npm)}};
    json document = BrindlewickJSON::parse(BrindlewickJSON::encode(report, false));
    EXPECT_EQ(document["totalBytes"], 264);
    EXPECT_EQ(document["reclaimableBytes"], 64);
    EXPECT_EQ(document["generatedAt"], "2026-01-01T00:00:00Z");

    json empty = DiskUsageReport{};
    EXPECT_EQ(empty["managers"], json::array());
    EXPECT_EQ(empty["totalBytes"], 0);
    EXPECT_EQ(empty["reclaimableBytes"], 0);
}

TEST(DiskUsageReport, DecodingRecomputesAndRequiresTheStoredKeys) {
    std::string text = R"({"generatedAt":"2026-01-01T00:00:00Z","totalBytes":999,"managers":[{"manager":"npm",
        "packageCount":1,"unsizedCount":0,"packagesBytes":10,"oldVersionsBytes":0,"caches":[]}]})";
    auto report = BrindlewickJSON::decode<DiskUsageReport>(text);
    // The stored 999 is ignored and the total is rebuilt from the managers: 10 + 0 and no caches.
    EXPECT_EQ(report.totalBytes(), 10);
    EXPECT_EQ(json(report)["totalBytes"], 10);
    // In order: caches missing, an unknown manager, a count given as a string, which isn't
    // converted, and generatedAt missing.
    for (
        const char* broken :
        {R"({"generatedAt":"2026-01-01T00:00:00Z","managers":[{"manager":"npm","packageCount":1,"unsizedCount":0,"packagesBytes":1,"oldVersionsBytes":0}]})",
         R"({"generatedAt":"2026-01-01T00:00:00Z","managers":[{"manager":"nope","packageCount":1,"unsizedCount":0,"packagesBytes":1,"oldVersionsBytes":0,"caches":[]}]})",
         R"({"generatedAt":"2026-01-01T00:00:00Z","managers":[{"manager":"npm","packageCount":"1","unsizedCount":0,"packagesBytes":1,"oldVersionsBytes":0,"caches":[]}]})",
         R"({"managers":[]})"})
        EXPECT_THROW(BrindlewickJSON::decode<DiskUsageReport>(broken), DecodingError) << broken;
}
