/*
 * Runs a table of JSON documents through the flattener, which turns nested values into rows of
 * path and text.
 */
#include <gtest/gtest.h>

#include "core/adapters/details/JSONFlattener.hpp"

using namespace brindlewick;
using Rows = std::vector<DetailSection::Field>;

TEST(JSONFlattener, WalksKeysInOrderAndStopsAtTheLimit) {
    struct Case {
        std::string document;
        std::size_t limit;
        Rows rows;
    };
    // Keys come out sorted. An array of scalars fills one row, while one holding an object is
    // indexed per element. At limit 2 the third key is dropped silently.
    for (const auto& c : std::vector<Case>{
             {R"({"b": 1, "a": {"x": [1, 2], "y": []}})", 100, {{"a.x", "1, 2"}, {"a.y", "[]"}, {"b", "1"}}},
             {R"({"list": [{"n": 1}, 2]})", 100, {{"list[0].n", "1"}, {"list[1]", "2"}}},
             {"{}", 100, {{"", "{}"}}},
             {"true", 100, {{"", "true"}}},
             {R"({"a": null, "b": false, "c": 1.5, "d": 2.0, "e": "t"})",
              100,
              {{"a", "null"}, {"b", "false"}, {"c", "1.5"}, {"d", "2"}, {"e", "t"}}},
             {R"({"a": 1, "b": 2, "c": 3})", 2, {{"a", "1"}, {"b", "2"}}},
             {"not json", 100, {}},
         })
        EXPECT_EQ(JSONFlattener::fromData(c.document, c.limit), c.rows) << c.document;
}
