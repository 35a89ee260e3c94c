/*
 * Checks how ReleaseNotes and its nested Release and Link types pass through BrindlewickJSON in
 * both directions. Writing spells out absent values as null and empty lists as [], while reading
 * accepts a missing optional key and throws DecodingError for a required one that is missing or
 * has the wrong type. The last test separates a release's identity from its equality and puts
 * releases and links into hash sets.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/ReleaseNotes.hpp"

#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;

namespace {
// The parse result is dereferenced unchecked, so iso has to be a valid timestamp.
Date notesDate(const char* iso) { return *dates::parseISO8601(iso); }
} // namespace

TEST(ReleaseNotes, WritesEveryKeyWithNullsAndEmptyLists) {
    ReleaseNotes notes{"brew:wget", "1.24.5", std::nullopt, std::nullopt,
                       {},          {},       std::nullopt, notesDate("2025-03-02T14:05:09Z")};
    // Keys come out in alphabetical order, not in the order of the fields.
    EXPECT_EQ(BrindlewickJSON::encode(notes, false),
              R"({"generatedAt":"2025-03-02T14:05:09Z","installedVersion":"1.24.5","latestVersion":null,)"
              R"("links":[],"note":null,"packageId":"brew:wget","releases":[],"source":null})");

    notes.releases = {{"1.25.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}};
    notes.links = {{"Homepage", "https://example.org"}};
    EXPECT_EQ(BrindlewickJSON::encode(json(notes).at("releases"), false),
              R"([{"body":null,"date":null,"isPrerelease":true,"title":null,"url":null,"version":"1.25.0"}])");
    EXPECT_EQ(BrindlewickJSON::decode<ReleaseNotes>(BrindlewickJSON::encode(notes, true)).releases, notes.releases);
}

TEST(ReleaseNotes, ReadsOptionalKeysAsAbsentAndFailsOnMissingRequiredOnes) {
    auto release = BrindlewickJSON::decode<ReleaseNotes::Release>(
        R"({"version":"2.0","isPrerelease":false,"date":"2025-01-01T10:00:00.123Z","url":null})");
    // The .123 of the input is dropped, and the null url reads the same as the absent title and
    // body.
    EXPECT_EQ(release, (ReleaseNotes::Release{"2.0", std::nullopt, notesDate("2025-01-01T10:00:00Z"), std::nullopt,
                                              std::nullopt, false}));
    EXPECT_THROW(BrindlewickJSON::decode<ReleaseNotes::Release>(R"({"version":"2.0"})"), DecodingError);
    EXPECT_THROW(BrindlewickJSON::decode<ReleaseNotes::Link>(R"({"title":"x"})"), DecodingError);
    EXPECT_THROW(
        BrindlewickJSON::decode<ReleaseNotes>(
            R"({"packageId":"a:b","installedVersion":"1","releases":[],"generatedAt":"2025-01-01T00:00:00Z"})"),
        DecodingError);
    // installedVersion is the number 1 here, which is refused rather than turned into text.
    EXPECT_THROW(
        BrindlewickJSON::decode<ReleaseNotes>(
            R"({"packageId":"a:b","installedVersion":1,"releases":[],"links":[],"generatedAt":"2025-01-01T00:00:00Z"})"),
        DecodingError);
}

TEST(ReleaseNotes, IdentityIsVersionAndURLWhileEqualityTakesEveryField) {
    ReleaseNotes::Release a{"1.0", "One", std::nullopt, "body", std::nullopt, false};
    ReleaseNotes::Release b{"1.0", std::nullopt, notesDate("2025-01-01T00:00:00Z"), std::nullopt, std::nullopt, true};
    EXPECT_EQ(a.identity(), "1.0");
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_NE(a, b);
    b.url = "https://x/1.0";
    EXPECT_EQ(b.identity(), "1.0https://x/1.0");

    // The second a is a duplicate, so one a and b remain.
    std::unordered_set<ReleaseNotes::Release> releases{a, a, b};
    EXPECT_EQ(releases.size(), 2u);
    std::unordered_set<ReleaseNotes::Link> links{{"A", "u"}, {"A", "u"}, {"A", "v"}};
    EXPECT_EQ(links.size(), 2u);
}
