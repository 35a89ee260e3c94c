/*
 * Checks the tree of WhyNode values, in which each node holds the nodes that require it: its JSON
 * form in both directions, the list of roots drawn from it, and its equality and hashing. The
 * trees are built bottom up with one helper, and marks such as cycle or error are set on a node
 * before it is copied into its parent.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/BrindlewickJSON.hpp"
#include "models/WhyReport.hpp"

using namespace brindlewick;

namespace {

// The name is what follows the first colon, so brew:b is named b. Without a colon, find returns
// npos, adding 1 wraps to 0, and the whole id becomes the name.
WhyNode node(const std::string& id, std::vector<WhyNode> children = {}) {
    WhyNode result;
    result.packageId = id;
    result.name = id.substr(id.find(':') + 1);
    result.requiredBy = std::move(children);
    return result;
}

} // namespace

TEST(WhyNode, JSONLeavesOutOnlyAnAbsentError) {
    WhyNode failed = node("brew:b");
    failed.error = "boom";
    WhyNode root = node("brew:a", {failed, node("brew:c")});
    EXPECT_EQ(
        BrindlewickJSON::encode(root, false),
        R"({"cycle":false,"name":"a","packageId":"brew:a","repeated":false,"requiredBy":[)"
        R"({"cycle":false,"error":"boom","name":"b","packageId":"brew:b","repeated":false,"requiredBy":[],"truncated":false},)"
        R"({"cycle":false,"name":"c","packageId":"brew:c","repeated":false,"requiredBy":[],"truncated":false}],)"
        R"("truncated":false})");
    EXPECT_EQ(BrindlewickJSON::decode<WhyNode>(BrindlewickJSON::encode(root, true)), root);
}

// The first text lacks both repeated and error and still decodes. The failing ones lack cycle,
// give requiredBy as an object, or hold an empty child, which shows that children are held to the
// same rules as the top node.
TEST(WhyNode, ReadingNeedsEveryKeyButErrorAndRepeated) {
    auto plain = BrindlewickJSON::decode<WhyNode>(
        R"({"cycle":true,"name":"a","packageId":"brew:a","requiredBy":[],"truncated":false})");
    EXPECT_TRUE(plain.cycle);
    EXPECT_FALSE(plain.repeated);
    EXPECT_FALSE(plain.error);
    for (const char* text : {R"({"name":"a","packageId":"brew:a","requiredBy":[],"truncated":false})",
                             R"({"cycle":false,"name":"a","packageId":"brew:a","requiredBy":{},"truncated":false})",
                             R"({"cycle":false,"name":"a","packageId":"brew:a","requiredBy":[{}],"truncated":false})"})
        EXPECT_THROW(BrindlewickJSON::decode<WhyNode>(std::string_view(text)), DecodingError) << text;
}

TEST(WhyNode, RootsAreTheUnmarkedEndsInChildOrder) {
    WhyNode cycle = node("brew:a");
    cycle.cycle = true;
    WhyNode truncated = node("brew:t");
    truncated.truncated = true;
    WhyNode repeated = node("brew:r");
    repeated.repeated = true;
    WhyNode failed = node("brew:f");
    failed.error = "x";
    WhyNode root = node("brew:a", {node("brew:b", {node("brew:z"), cycle}), truncated, repeated, failed,
                                   node("brew:c", {node("brew:z")}), node("brew:d")});
    // Duplicates stay: brew:z is reached through brew:b and again through brew:c, so it is listed
    // twice. The four marked nodes also have no children but add nothing.
    EXPECT_EQ(root.roots(), (std::vector<std::string>{"brew:z", "brew:z", "brew:d"}));
    EXPECT_EQ(node("brew:x").roots(), std::vector<std::string>{"brew:x"});
    EXPECT_TRUE(truncated.roots().empty());

    // The second root must hash and compare equal to the first to be dropped, leaving two
    // elements.
    std::unordered_set<WhyNode> set{root, root, node("brew:x")};
    EXPECT_EQ(set.size(), 2u);
    WhyNode changed = root;
    // Changed two levels down, so equality has to look through the whole tree.
    changed.requiredBy[0].requiredBy[0].name = "other";
    EXPECT_NE(changed, root);
}
