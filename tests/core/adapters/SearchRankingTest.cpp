/*
 * Pins down how search hits are ranked and ordered against a query. Ranks run from 0 for an exact
 * match through 1 for a prefix and 2 for a substring to 3 for no match. The later tests build on
 * that scale, once for whole search results and once for plain items cut to a limit. Items without
 * a match are kept at the end.
 */
#include <gtest/gtest.h>

#include "core/adapters/SearchRanking.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

TEST(SearchRanking, RanksExactPrefixSubstringAndNone) {
    struct Case {
        std::string identifier, name, query;
        int rank;
    };
    // Spaces and tabs around the query are trimmed and case is ignored, so `  RipGrep\t` equals
    // `ripgrep`. In a path the last component counts as well: `wge` starts `wget` and gets 1,
    // while `core` is merely contained and gets 2.
    const Case cases[] = {
        {"ripgrep", "ripgrep", "  RipGrep\t", 0},
        {"homebrew/core/wget", "homebrew/core/wget", "wget", 0}, // last path component
        {"homebrew/core/wget", "homebrew/core/wget", "wge", 1},
        {"homebrew/core/wget", "homebrew/core/wget", "core", 2},
        {"tool-cli", "Tool", "tool", 0}, // the name wins over a prefix of the identifier
        {"word//", "word//", "word", 0},
        {"///", "///", "///", 0},
        {"wget", "wget", "curl", 3},
        {"ÄPFEL", "ÄPFEL", "äpfel", 0},
        {"abc", "abc", "   ", 1},      // an empty query is a prefix of everything
        {"abc", "", "", 0},            // … and equals an empty name
        {"a.b", "a.b", "a*", 3},       // plain text, no patterns
        {"wget", "wget", "\nwget", 3}, // line breaks are not trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchRanking::rank(c.identifier, c.name, c.query), c.rank)
            << c.identifier << " / " << c.name << " / " << c.query;
}

TEST(SearchRanking, SortsByRankThenManagerOrderThenInputPosition) {
    std::vector<SearchResult> hits{
        SearchResult(ManagerKind::npm, "toolbox"),    // rank 1, npm
        SearchResult(ManagerKind::gem, "my-tool"),    // rank 2
        SearchResult(ManagerKind::brew, "toolkit"),   // rank 1, brew
        SearchResult(ManagerKind::npm, "toolchain"),  // rank 1, npm, after toolbox
        SearchResult(ManagerKind::mas, "42", "Tool"), // rank 0 through its name
        SearchResult(ManagerKind::cask, "other"),     // rank 3
    };
    std::vector<std::string> ids;
    for (const auto& hit : SearchRanking::sorted(hits, "tool")) ids.push_back(hit.id());
    // Among the three hits of rank 1, brew precedes npm although it came later in the input; the
    // two npm hits keep their input order.
    EXPECT_EQ(ids, (std::vector<std::string>{"mas:42", "brew:toolkit", "npm:toolbox", "npm:toolchain", "gem:my-tool",
                                             "cask:other"}));
}

TEST(SearchRanking, BestKeepsTheFirstItemsByRankWithTiesInInputOrder) {
    std::vector<std::string> names{"rgx", "xrg", "ripgrep-all", "rg", "ripgrep", "rga"};
    // Supplies the identifier and name to rank each item by, here the same string for both.
    auto keys = [](const std::string& name) { return std::make_pair(name, name); };
    // `rg` is exact, and `rgx` and `rga` are prefix matches in input order, which fills the limit
    // of 3 before `xrg`, a substring match.
    EXPECT_EQ(SearchRanking::best(names, "rg", 3, keys), (std::vector<std::string>{"rg", "rgx", "rga"}));
    // A limit above the item count returns all six, with the four that don't match in input order.
    EXPECT_EQ(SearchRanking::best(names, "ripgrep", 10, keys),
              (std::vector<std::string>{"ripgrep", "ripgrep-all", "rgx", "xrg", "rg", "rga"}));
    // With no match at all the input order stays, not an alphabetical one.
    EXPECT_EQ(SearchRanking::best(std::vector<std::string>{"b", "a"}, "z", 10, keys),
              (std::vector<std::string>{"b", "a"}));
}
