/*
 * Pins how version texts are read, ordered and marked as pre-releases, and how a VersionList
 * travels through JSON. The cases go from reading the numbers out of a text, to comparing two
 * texts, to sorting a whole list. Two small helpers turn plain texts into Version objects and
 * back, so that the sorting tests show just the texts. The later tests hold construction and
 * decoding apart: the constructor may work out the pre-release flag from the text, while decoding
 * must be given it.
 */
#include <gtest/gtest.h>

#include "TimePrinting.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/VersionList.hpp"
#include "models/VersionOrder.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

TEST(VersionOrder, Numbers) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> numbers;
    } cases[] = {
        {"v1.2.3", {1, 2, 3}},
        {"1.2.3-beta.4", {1, 2, 3}},
        {"1.2.3+build", {1, 2, 3}},
        {"3.12.0rc1", {3, 12, 0}},
        {"vv1", {1}},
        {"V2.0", {2, 0}},
        {"1..2", {1, 2}},
        {".1.2.", {1, 2}},
        {"2024.01.15", {2024, 1, 15}},
        {"5.2_1", {5, 2}},
        {"r2548", {}},
        {"latest", {}},
        {"", {}},
        {"12345678901234567890.1", {1}},
        {"9223372036854775807.9223372036854775808", {9223372036854775807LL}},
        {"1.\u0663.2", {1, 2}}, // an Arabic-Indic three is a numeral but not an ASCII digit
        {"\u0663.4", {4}},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionOrder::numbers(c.text), c.numbers) << c.text;
}

// Numbers compare by value, so 1.10 beats 1.9, and a longer list wins when the shorter one is its
// beginning, so 2.0.0 is newer than 2.0. The text r2548 yields no numbers in the test above, so
// its win over r2547 has to come from the rest of the text.
TEST(VersionOrder, IsNewer) {
    struct Case {
        std::string a, b;
        bool aNewer, bNewer;
    } cases[] = {
        {"1.10", "1.9", true, false},
        {"2024.10.1", "2024.9.30", true, false},
        {"2.0.1", "2.0", true, false},
        {"1.0.0", "1.0.0-beta.2", true, false},
        {"3.12.0", "3.12.0rc1", true, false},
        {"1.0.0-beta.10", "1.0.0-beta.9", true, false},
        {"1.0.0-rc.1", "1.0.0-beta.2", true, false},
        {"3.1", "3.1", false, false},
        {"1.0.0-RC1", "1.0.0-rc1", false, false},
        {"2.0.0", "2.0", true, false},
        {"r2548", "r2547", true, false},
        {"v1.2", "1.1", true, false},
        {"1.2.0-beta", "1.1.9", true, false}, // numeric parts decide before the pre-release mark
    };
    // Both directions are asked because a tie shows only as false both ways, as for 1.0.0-RC1 and
    // 1.0.0-rc1.
    for (const auto& c : cases) {
        EXPECT_EQ(VersionOrder::isNewer(c.a, c.b), c.aNewer) << c.a << " vs " << c.b;
        EXPECT_EQ(VersionOrder::isNewer(c.b, c.a), c.bNewer) << c.b << " vs " << c.a;
    }
}

TEST(VersionOrder, IsPrerelease) {
    for (const char* text : {"1.2.3a4", "2.0b1", "3.12.0c1", "2.0.0-Nightly", "0.1.0.dev3", "1.2.0-source",
                             "0.9.0-preview", "1.0-SNAPSHOT", "1.0.0-insiders", "5.0-canary.3", "2.0-ALPHA"})
        EXPECT_TRUE(VersionOrder::isPrerelease(text)) << text;
    // Near misses: 1a ends in its letter, where 1.2.3a4 has a number behind it, and the two bytes
    // that are not valid UTF-8 must give false rather than throw.
    for (const char* text : {"1.2.3", "2.0.0", "5.2_1", "2024.01.15", "", "1a", "\xff\xfe"})
        EXPECT_FALSE(VersionOrder::isPrerelease(text)) << text;
}

namespace {
std::vector<std::string> texts(const std::vector<VersionList::Version>& versions) {
    std::vector<std::string> result;
    for (const auto& v : versions) result.push_back(v.version);
    return result;
}
// The fifth argument, the pre-release flag, is left open so that the constructor reads it from the
// text; the sixth is isYanked.
std::vector<VersionList::Version> versions(std::initializer_list<const char*> list) {
    std::vector<VersionList::Version> result;
    for (const char* text : list) result.emplace_back(text, std::nullopt, false, false, std::nullopt, false);
    return result;
}
} // namespace

// 1.0-RC1 and 1.0-rc1 tie, so both input orders are tried and each must come out unchanged, which
// an unstable sort could break. In the first list 1.1 has to move ahead of 1.1-beta although it
// comes later.
TEST(VersionOrder, NewestFirstIsStable) {
    EXPECT_EQ(texts(VersionOrder::newestFirst(versions({"1.0", "1.2", "1.1-beta", "1.1"}))),
              (std::vector<std::string>{"1.2", "1.1", "1.1-beta", "1.0"}));
    EXPECT_EQ(texts(VersionOrder::newestFirst(versions({"1.0-RC1", "1.0-rc1"}))),
              (std::vector<std::string>{"1.0-RC1", "1.0-rc1"}));
    EXPECT_EQ(texts(VersionOrder::newestFirst(versions({"1.0-rc1", "1.0-RC1"}))),
              (std::vector<std::string>{"1.0-rc1", "1.0-RC1"}));
}

// A given flag wins over the text in both directions: false over a beta text, true over a plain
// 2.0.0.
TEST(VersionList, VersionPrereleaseFlagFromTextOnlyWhenNotGiven) {
    EXPECT_TRUE(VersionList::Version("2.0.0-beta.1", std::nullopt, false, false, std::nullopt, false).isPrerelease);
    EXPECT_FALSE(VersionList::Version("2.0.0-beta.1", std::nullopt, false, false, false, false).isPrerelease);
    EXPECT_TRUE(VersionList::Version("2.0.0", std::nullopt, false, false, true, false).isPrerelease);
}

TEST(VersionList, JSONWithAbsentOptionalsAndRoundTrip) {
    VersionList list{
        "brew:wget",
        ManagerKind::brew,
        "wget",
        std::nullopt,
        std::nullopt,
        {VersionList::Version("1.25.0", std::nullopt, false, false, std::nullopt, false),
         VersionList::Version("1.24.5", *dates::parseISO8601("2024-03-01T00:00:00Z"), true, true, std::nullopt, true)},
        {"brew:wget2"},
        false,
        true,
        std::nullopt,
        std::nullopt,
        *dates::parseISO8601("2026-12-16T03:00:00Z")};
    // Compared as text, so key order counts: the keys stand alphabetically, and an absent optional
    // is written as null instead of being left out.
    const std::string expected =
        R"({"alternatives":["brew:wget2"],"canReinstall":true,"canSwitch":false,)"
        R"("generatedAt":"2026-12-16T03:00:00Z","identifier":"wget","installedVersion":null,"latestVersion":null,)"
        R"("manager":"brew","note":null,"packageId":"brew:wget","previousVersion":null,"versions":[)"
        R"({"isActive":false,"isInstalled":false,"isPrerelease":false,"isYanked":false,"releasedAt":null,"version":"1.25.0"},)"
        R"({"isActive":true,"isInstalled":true,"isPrerelease":false,"isYanked":true,"releasedAt":"2024-03-01T00:00:00Z","version":"1.24.5"}]})";
    EXPECT_EQ(BrindlewickJSON::encode(list, false), expected);
    auto back = BrindlewickJSON::decode<VersionList>(expected);
    EXPECT_EQ(back.versions, list.versions);
    EXPECT_EQ(back.alternatives, list.alternatives);
    EXPECT_EQ(back.generatedAt, list.generatedAt);

    // The writer gives null for these four keys, yet the reader must also accept them missing
    // altogether.
    json lacksOptionals = BrindlewickJSON::parse(expected);
    for (const char* key : {"installedVersion", "latestVersion", "previousVersion", "note"}) lacksOptionals.erase(key);
    EXPECT_NO_THROW(BrindlewickJSON::decode<VersionList>(lacksOptionals));
    for (const char* key : {"packageId", "versions", "alternatives", "canSwitch", "generatedAt"}) {
        // Parsed afresh in each round so that exactly one key is missing and the throw can be put
        // down to it.
        json missing = BrindlewickJSON::parse(expected);
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<VersionList>(missing), DecodingError) << key;
    }
}

// The constructor would derive the flag from 2.0-beta, but decoding must not fall back on that:
// without isPrerelease it throws, and a given false stays false. A missing releasedAt is accepted
// and reads as nullopt.
TEST(VersionList, VersionDecodingComputesNothing) {
    EXPECT_THROW(BrindlewickJSON::decode<VersionList::Version>(
                     R"({"version":"2.0-beta","isInstalled":false,"isActive":false,"isYanked":false})"),
                 DecodingError);
    auto version = BrindlewickJSON::decode<VersionList::Version>(
        R"({"version":"2.0-beta","isInstalled":false,"isActive":false,"isPrerelease":false,"isYanked":false})");
    EXPECT_FALSE(version.isPrerelease);
    EXPECT_EQ(version.releasedAt, std::nullopt);
}
