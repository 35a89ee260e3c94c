// The JSON form of taps and port variants: every key written (absent optionals as null, empty arrays as
// []), strict reading, and equality and identity by name.
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/BrindlewickJSON.hpp"
#include "models/HomebrewTap.hpp"
#include "models/PortVariants.hpp"

using namespace brindlewick;

TEST(EditModels, EncodingWritesEveryKeyInSortedOrder) {
    // The texts are compared exactly, so key order and spacing count too. The unset remote becomes
    // null and the empty package list becomes [].
    HomebrewTap tap{"me/tools", false, false, std::nullopt, 2, 0, {}};
    EXPECT_EQ(
        BrindlewickJSON::encode(json(tap), false),
        R"({"builtIn":false,"caskCount":0,"formulaCount":2,"installedPackages":[],"name":"me/tools","official":false,"remote":null})");
    // isDefault and isActive differ here, so swapping the two in the JSON would show.
    PortVariants variants{"port:ffmpeg", "ffmpeg", {{"x11", std::nullopt, false, true, {}}}};
    EXPECT_EQ(
        BrindlewickJSON::encode(json(variants), false),
        R"({"name":"ffmpeg","packageId":"port:ffmpeg","variants":[{"conflicts":[],"description":null,"isActive":true,"isDefault":false,"name":"x11"}]})");
    EXPECT_EQ(BrindlewickJSON::encode(json(PortVariants{"port:zlib", "zlib", {}}), false),
              R"({"name":"zlib","packageId":"port:zlib","variants":[]})");
}

TEST(EditModels, DecodingIsStrictExceptForTheOptionalKeys) {
    HomebrewTap full{"homebrew/core", true, true, "https://github.com/Homebrew/homebrew-core", 7000, 0, {"brew:wget"}};
    // Round trips with the optional values filled in, the counterpart to the absent ones below.
    EXPECT_EQ(BrindlewickJSON::decode<HomebrewTap>(json(full)), full);
    PortVariants variants{"port:ffmpeg", "ffmpeg", {{"x11", "X11", true, false, {"quartz"}}}};
    auto back = BrindlewickJSON::decode<PortVariants>(json(variants));
    EXPECT_EQ(back.packageId, variants.packageId);
    EXPECT_EQ(back.name, variants.name);
    EXPECT_EQ(back.variants, variants.variants);

    // remote is missing and reads as absent, while the unknown key "extra" is ignored.
    json tap = BrindlewickJSON::parse(R"({"name":"a/b","official":false,"builtIn":false,"formulaCount":1,"caskCount":2,
                               "installedPackages":[],"extra":1})");
    EXPECT_EQ(BrindlewickJSON::decode<HomebrewTap>(tap).remote, std::nullopt);
    json variant =
        BrindlewickJSON::parse(R"({"name":"x","description":null,"isDefault":false,"isActive":false,"conflicts":[]})");
    EXPECT_EQ(BrindlewickJSON::decode<PortVariants::Variant>(variant).description, std::nullopt);

    // Each document differs from a valid tap in one place, named by the text beside it. Nothing is
    // converted: 1 isn't taken for true, 1.5 isn't cut to 1 and a null name doesn't become an
    // empty one.
    const std::pair<json, const char*> brokenTaps[] = {
        {BrindlewickJSON::parse(
             R"({"name":"a/b","official":false,"builtIn":false,"formulaCount":1,"installedPackages":[]})"),
         "no caskCount"},
        {BrindlewickJSON::parse(
             R"({"name":"a/b","official":1,"builtIn":false,"formulaCount":1,"caskCount":2,"installedPackages":[]})"),
         "official a number"},
        {BrindlewickJSON::parse(
             R"({"name":"a/b","official":false,"builtIn":false,"formulaCount":1.5,"caskCount":2,"installedPackages":[]})"),
         "a fraction"},
        {BrindlewickJSON::parse(
             R"({"name":null,"official":false,"builtIn":false,"formulaCount":1,"caskCount":2,"installedPackages":[]})"),
         "name null"},
    };
    for (const auto& [document, what] : brokenTaps)
        EXPECT_THROW(BrindlewickJSON::decode<HomebrewTap>(document), std::exception) << what;
    EXPECT_THROW(BrindlewickJSON::decode<PortVariants::Variant>(
                     BrindlewickJSON::parse(R"({"name":"x","isDefault":false,"isActive":false})")),
                 std::exception);
    // Only variants is missing. A port without variants has to say so with [], as in the encoding
    // test.
    EXPECT_THROW(BrindlewickJSON::decode<PortVariants>(BrindlewickJSON::parse(R"({"name":"x","packageId":"port:x"})")),
                 std::exception);
}

TEST(EditModels, SameNameIsSameIdentityNotEquality) {
    HomebrewTap a{"me/tools", false, false, std::nullopt, 1, 0, {}};
    HomebrewTap b = a;
    // The id depends on the name alone, whereas equality also compares the counts. Code that looks
    // for the same tap after a change has to compare ids.
    b.formulaCount = 2;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // The set drops duplicates by equality and not by id: the second a is dropped, but b stays
    // although it shares the id, which leaves 2.
    std::unordered_set<HomebrewTap> taps{a, b, a};
    EXPECT_EQ(taps.size(), 2u);
    PortVariants::Variant x{"x11", std::nullopt, false, false, {}};
    PortVariants::Variant y = x;
    // An empty description is a value and differs from an absent one, so the variants are unequal
    // while their ids match.
    y.description = "";
    EXPECT_NE(x, y);
    EXPECT_EQ(x.id(), y.id());
}
