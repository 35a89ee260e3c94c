// The cache records: stored totals, per-manager sums and the JSON form with an always-present modifiedAt.
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/CacheSizes.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

// The total and the per-manager sums come from the entries handed to the constructor: 5 + 2 + 7 =
// 14 overall and 5 + 7 = 12 for uv, whose two folders add up. A manager without an entry gives 0.
TEST(CacheSizes, TotalsAndManagerSums) {
    CacheSizes sizes(Date(), {{ManagerKind::uv, "Cache", "/h/.cache/uv", 5},
                              {ManagerKind::pip, "Cache", "/h/p", 2},
                              {ManagerKind::uv, "Cache", "/h/Library/Caches/uv", 7}});
    EXPECT_EQ(sizes.totalBytes, 14);
    EXPECT_EQ(sizes.bytes(ManagerKind::uv), 12);
    EXPECT_EQ(sizes.bytes(ManagerKind::brew), 0);
    // A decoded total is kept as written.
    auto decoded = BrindlewickJSON::decode<CacheSizes>(
        R"({"generatedAt":"2026-01-01T00:00:00Z","totalBytes":99,"caches":[{"manager":"uv","label":"Cache","path":"/x","sizeBytes":1}]})");
    EXPECT_EQ(decoded.totalBytes, 99);
    // The document is valid except for its manager name, so the throw comes from the unknown
    // "docker-x".
    EXPECT_THROW(
        BrindlewickJSON::decode<CacheSizes>(
            R"({"generatedAt":"2026-01-01T00:00:00Z","totalBytes":1,"caches":[{"manager":"docker-x","label":"C","path":"/x","sizeBytes":1}]})"),
        DecodingError);
}

TEST(NpxCacheList, EntriesWithAndWithoutADate) {
    EXPECT_EQ(json(NpxCacheList(std::vector<NpxCacheList::Entry>{})),
              BrindlewickJSON::parse(R"({"entries":[],"totalBytes":0})"));
    NpxCacheList::Entry undated{"abc", {"a@1"}, "/h/.npm/_npx/abc", 10, std::nullopt};
    json object = undated;
    // Must come before the next line: operator[] on a non-const json object inserts null for a
    // missing key, so is_null() alone would pass.
    ASSERT_TRUE(object.contains("modifiedAt"));
    EXPECT_TRUE(object["modifiedAt"].is_null());
    EXPECT_EQ(BrindlewickJSON::decode<NpxCacheList::Entry>(object), undated);
    // A missing date reads the same as null, while the missing packages below are an error.
    object.erase("modifiedAt");
    EXPECT_EQ(BrindlewickJSON::decode<NpxCacheList::Entry>(object), undated);
    object.erase("packages");
    EXPECT_THROW(BrindlewickJSON::decode<NpxCacheList::Entry>(object), DecodingError);
    NpxCacheList list({undated, {"def", {}, "/d", 5, *dates::parseISO8601("2026-02-03T04:05:06Z")}});
    // 10 + 5, dated or not.
    EXPECT_EQ(list.totalBytes, 15);
    EXPECT_EQ(json(list)["entries"][1]["modifiedAt"], "2026-02-03T04:05:06Z");
}
