/*
 * Pins the JSON of a comparison between two package lists. One sample with an entry on the left
 * only, a version difference and a shared package is written, compared as exact text and read
 * back; then copies of it are damaged to show that reading is strict. Unlike optional parts
 * elsewhere in these models, the keys tried here must all be present.
 */
#include <gtest/gtest.h>

#include "models/PackfileComparison.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

Date comparisonDate(const char* text) { return *dates::parseISO8601(text); }

// The counts add up: the left side's 3 packages are one found only there, one with another version
// and one shared, and the right side's 2 are the last two of these. The empty right version is
// deliberate and has to survive as an empty string, not null.
PackfileComparison comparisonSample() {
    PackfileComparison comparison;
    comparison.left = {"/Users/ada/Office.json", "office", comparisonDate("2025-03-01T09:15:00Z"), 3};
    comparison.right = {"this Mac", "laptop", comparisonDate("2025-03-02T10:00:00Z"), 2};
    comparison.onlyLeft = {{ManagerKind::brew, "wget", "wget", std::nullopt, std::nullopt}};
    comparison.differentVersions = {{ManagerKind::npm, "typescript", "npm:typescript", "npm:typescript", "5.4.5", ""}};
    comparison.sameCount = 1;
    return comparison;
}

} // namespace

TEST(PackfileComparison, WritesEveryKeyAndReadsItBack) {
    json j = comparisonSample();
    // Keys come out in alphabetical order, and empty lists and null versions are written instead
    // of left out.
    EXPECT_EQ(j.dump(),
              R"({"differentVersions":[{"leftId":"npm:typescript","leftVersion":"5.4.5","manager":"npm",)"
              R"("name":"typescript","rightId":"npm:typescript","rightVersion":""}],)"
              R"("left":{"exportedAt":"2025-03-01T09:15:00Z","hostname":"office","label":"/Users/ada/Office.json",)"
              R"("packageCount":3},"onlyLeft":[{"identifier":"wget","manager":"brew","name":"wget","spec":null,)"
              R"("version":null}],"onlyRight":[],"right":{"exportedAt":"2025-03-02T10:00:00Z","hostname":"laptop",)"
              R"("label":"this Mac","packageCount":2},"sameCount":1})");

    auto back = BrindlewickJSON::decode<PackfileComparison>(j);
    EXPECT_EQ(back.left, comparisonSample().left);
    EXPECT_EQ(back.right, comparisonSample().right);
    EXPECT_EQ(back.onlyLeft, comparisonSample().onlyLeft);
    EXPECT_EQ(back.differentVersions, comparisonSample().differentVersions);
    EXPECT_EQ(back.sameCount, 1);
    EXPECT_FALSE(back.isIdentical());

    // A default-constructed comparison has no differences and counts as identical. The sample does
    // not, even though it has a shared package.
    PackfileComparison empty;
    EXPECT_TRUE(empty.isIdentical());
    EXPECT_EQ(json(empty)["sameCount"], 0);
}

TEST(PackfileComparison, EveryKeyIsRequired) {
    const json full = comparisonSample();
    const std::vector<json::json_pointer> required = {
        "/sameCount"_json_pointer,
        "/left"_json_pointer,
        "/onlyRight"_json_pointer,
        "/differentVersions"_json_pointer,
        "/left/exportedAt"_json_pointer,
        "/right/packageCount"_json_pointer,
        "/differentVersions/0/rightVersion"_json_pointer,
        "/differentVersions/0/manager"_json_pointer,
    };
    // The parent pointer finds the enclosing object and back() names the key to erase in it. For
    // /left/exportedAt that is exportedAt inside left; for /sameCount the parent is the document
    // root.
    for (const auto& pointer : required) {
        json broken = full;
        broken[pointer.parent_pointer()].erase(pointer.back());
        EXPECT_THROW(BrindlewickJSON::decode<PackfileComparison>(broken), DecodingError) << pointer.to_string();
    }
    // A numeric string is not converted to a count.
    json wrong = full;
    wrong["left"]["packageCount"] = "3";
    EXPECT_THROW(BrindlewickJSON::decode<PackfileComparison>(wrong), DecodingError);
    // Starts again from the intact document, so the bad count above can't be what makes the next
    // decode throw.
    wrong = full;
    wrong["differentVersions"][0]["manager"] = "apt";
    EXPECT_THROW(BrindlewickJSON::decode<PackfileComparison>(wrong), DecodingError);
}
