/*
 * Builds small packfiles in memory and checks how PackfileComparer sorts their entries into left
 * only, right only, different version and same. The helpers fill in the fields that do not matter,
 * so a test states little more than manager, identifier and version. Each left entry looks for a
 * counterpart on the right through its match keys, and the versions of the pair are then compared
 * as text. Right entries that share no key with the left are listed as right only.
 */
#include <gtest/gtest.h>

#include "core/actions/PackfileComparer.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

// The text must be a valid ISO 8601 timestamp, because the parse result is dereferenced directly.
Date comparerDate(const char* text) { return *dates::parseISO8601(text); }

// An empty name falls back to the identifier. That copy has to be made before the identifier is
// moved into the entry.
Packfile::Entry comparerEntry(ManagerKind manager, std::string identifier,
                              std::optional<std::string> version = std::nullopt, std::string name = {}) {
    if (name.empty()) name = identifier;
    return {manager, std::move(identifier), std::move(name), std::move(version), std::nullopt};
}

Packfile packfile(std::vector<Packfile::Entry> entries, std::string host = "mac",
                  const char* exported = "2025-03-02T14:05:09Z") {
    return Packfile(comparerDate(exported), HostInfo{std::move(host), "15.1.0", "arm64"}, std::move(entries), {},
                    std::nullopt, std::nullopt);
}

std::vector<std::string> comparedIds(const std::vector<Packfile::Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.id());
    return result;
}

// Without a value for managers nothing is filtered; an empty set is different and lets no manager
// through.
PackfileComparison compare(const Packfile& left, const Packfile& right,
                           std::optional<std::set<ManagerKind>> managers = std::nullopt) {
    return PackfileComparer::compare(left, "/tmp/left.json", right, "this Mac", managers);
}

} // namespace

TEST(PackfileComparer, MatchesThroughNormalisedKeysAndComparesVersionsAsText) {
    // Of these eight entries, left-only has no counterpart, four differ in version (wget,
    // typescript, rails, ruff) and three count as the same (pip, go, cargo).
    Packfile left =
        packfile({comparerEntry(ManagerKind::brew, "homebrew/core/wget", "1.21"),
                  comparerEntry(ManagerKind::pip, "Django_REST.framework", "3.15"),
                  comparerEntry(ManagerKind::go, "golang.org/x/tools/gopls@v0.16.0", "0.16.0"),
                  comparerEntry(ManagerKind::npm, "typescript", "5.4.5"),
                  comparerEntry(ManagerKind::npm, "left-only", "1.0"), comparerEntry(ManagerKind::cargo, "ripgrep"),
                  comparerEntry(ManagerKind::gem, "rails", "1.0"), comparerEntry(ManagerKind::uv, "ruff", "1.2rc1")},
                 "office", "2025-01-01T00:00:00Z");
    // The pip name differs in case and separators, and the Go path lacks the version suffix; both
    // still have to find their left counterparts. Only firefox has none.
    Packfile right = packfile(
        {comparerEntry(ManagerKind::brew, "wget", "1.24"),
         comparerEntry(ManagerKind::pip, "django-rest-framework", "3.15"),
         comparerEntry(ManagerKind::go, "golang.org/x/tools/gopls", "0.16.0"),
         comparerEntry(ManagerKind::npm, "typescript", "5.6.2"), comparerEntry(ManagerKind::cargo, "ripgrep", "14.0"),
         comparerEntry(ManagerKind::gem, "rails", "1.0.0"), comparerEntry(ManagerKind::uv, "ruff", "1.2RC1"),
         comparerEntry(ManagerKind::cask, "firefox", "130")},
        "laptop", "2025-02-01T00:00:00Z");
    PackfileComparison comparison = compare(left, right);

    EXPECT_EQ(comparison.left,
              (PackfileComparison::Side{"/tmp/left.json", "office", comparerDate("2025-01-01T00:00:00Z"), 8}));
    EXPECT_EQ(comparison.right,
              (PackfileComparison::Side{"this Mac", "laptop", comparerDate("2025-02-01T00:00:00Z"), 8}));
    EXPECT_EQ(comparedIds(comparison.onlyLeft), (std::vector<std::string>{"npm:left-only"}));
    EXPECT_EQ(comparedIds(comparison.onlyRight), (std::vector<std::string>{"cask:firefox"}));
    using Difference = PackfileComparison::VersionDifference;
    // The order is by manager, not by file: ruff stands after rails on the left but comes before
    // it here. "1.0" and "1.0.0" differ, as do "rc1" and "RC1", because versions are not
    // interpreted.
    EXPECT_EQ(comparison.differentVersions,
              (std::vector<Difference>{
                  {ManagerKind::brew, "homebrew/core/wget", "brew:homebrew/core/wget", "brew:wget", "1.21", "1.24"},
                  {ManagerKind::npm, "typescript", "npm:typescript", "npm:typescript", "5.4.5", "5.6.2"},
                  {ManagerKind::uv, "ruff", "uv:ruff", "uv:ruff", "1.2rc1", "1.2RC1"},
                  {ManagerKind::gem, "rails", "gem:rails", "gem:rails", "1.0", "1.0.0"},
              }));
    // pip and go matched through their keys; cargo has a version on one side only.
    EXPECT_EQ(comparison.sameCount, 3);
    // Each left entry lands in exactly one group: 8 = 1 + 3 + 4. The same sum need not hold on the
    // right, where two entries can share a key. The casts keep the arithmetic signed.
    EXPECT_EQ(comparison.left.packageCount, static_cast<std::int64_t>(comparison.onlyLeft.size()) +
                                                comparison.sameCount +
                                                static_cast<std::int64_t>(comparison.differentVersions.size()));
    EXPECT_FALSE(comparison.isIdentical());
}

TEST(PackfileComparer, CounterpartsFollowKeyOrderAndFirstEntryPerKey) {
    // Two left entries matching one right entry both count against it; the right entry is not listed.
    PackfileComparison both = compare(packfile({comparerEntry(ManagerKind::brew, "wget", "1.0"),
                                                comparerEntry(ManagerKind::brew, "homebrew/core/wget", "2.0")}),
                                      packfile({comparerEntry(ManagerKind::brew, "wget", "1.0")}));
    // wget 1.0 equals the right entry; homebrew/core/wget reaches the same entry through its short
    // name and differs, 2.0 against 1.0.
    EXPECT_EQ(both.sameCount, 1);
    ASSERT_EQ(both.differentVersions.size(), 1u);
    EXPECT_EQ(both.differentVersions[0].leftId, "brew:homebrew/core/wget");
    EXPECT_TRUE(both.onlyRight.empty());

    // Two right entries under one key: the earlier one in right file order is the counterpart.
    PackfileComparison earlier = compare(packfile({comparerEntry(ManagerKind::brew, "wget", "1.0")}),
                                         packfile({comparerEntry(ManagerKind::brew, "a/b/wget", "2.0"),
                                                   comparerEntry(ManagerKind::brew, "c/d/wget", "1.0")}));
    ASSERT_EQ(earlier.differentVersions.size(), 1u);
    EXPECT_EQ(earlier.differentVersions[0].rightId, "brew:a/b/wget");
    EXPECT_TRUE(earlier.onlyRight.empty());

    // The left entry's first key wins over its second, whatever the right file order.
    PackfileComparison first = compare(packfile({comparerEntry(ManagerKind::brew, "x/y/wget", "1.0")}),
                                       packfile({comparerEntry(ManagerKind::brew, "wget", "2.0"),
                                                 comparerEntry(ManagerKind::brew, "x/y/wget", "3.0")}));
    ASSERT_EQ(first.differentVersions.size(), 1u);
    EXPECT_EQ(first.differentVersions[0].rightId, "brew:x/y/wget");
}

TEST(PackfileComparer, ManagerFilterEmptyListsAndOrder) {
    // The file order is npm, brew, brew, cask, with wget before awscli; the expected list is
    // grouped by manager and sorted within each group.
    Packfile left = packfile(
        {comparerEntry(ManagerKind::npm, "zod", "1", "Zod"), comparerEntry(ManagerKind::brew, "wget", "1"),
         comparerEntry(ManagerKind::brew, "awscli", "1", "Awscli"), comparerEntry(ManagerKind::cask, "firefox", "1")});
    Packfile empty = packfile({});

    PackfileComparison all = compare(left, empty);
    EXPECT_EQ(comparedIds(all.onlyLeft),
              (std::vector<std::string>{"brew:awscli", "brew:wget", "cask:firefox", "npm:zod"}));
    EXPECT_EQ(all.right.packageCount, 0);

    // The filter applies to both sides before anything is counted: two of four entries remain on
    // the left and one of two on the right. The npm version difference, 1 against 2, is therefore
    // not reported.
    PackfileComparison brewOnly = compare(
        left, packfile({comparerEntry(ManagerKind::brew, "wget", "1"), comparerEntry(ManagerKind::npm, "zod", "2")}),
        std::set<ManagerKind>{ManagerKind::brew});
    EXPECT_EQ(brewOnly.left.packageCount, 2);
    EXPECT_EQ(brewOnly.right.packageCount, 1);
    EXPECT_EQ(comparedIds(brewOnly.onlyLeft), (std::vector<std::string>{"brew:awscli"}));
    EXPECT_TRUE(brewOnly.differentVersions.empty());
    EXPECT_EQ(brewOnly.sameCount, 1);

    // With every manager filtered out nothing is left to differ, so the result counts as identical
    // with a same count of zero.
    PackfileComparison none = compare(left, left, std::set<ManagerKind>{});
    EXPECT_EQ(none.left.packageCount, 0);
    EXPECT_EQ(none.sameCount, 0);
    EXPECT_TRUE(none.isIdentical());

    PackfileComparison twoEmpty = compare(empty, empty);
    EXPECT_TRUE(twoEmpty.isIdentical());
    EXPECT_EQ(twoEmpty.sameCount, 0);

    PackfileComparison self = compare(left, left);
    EXPECT_TRUE(self.isIdentical());
    EXPECT_EQ(self.sameCount, 4);
}
