/*
 * Splits tool output into key and value rows and the remaining lines, which keep their order and
 * indentation.
 */
#include <gtest/gtest.h>

#include "core/adapters/details/KeyValueParser.hpp"

using namespace brindlewick;
using Rows = std::vector<DetailSection::Field>;

TEST(KeyValueParser, TakesOnlyWholeKeyValueLines) {
    // The longest key taken has 41 characters, K and 40 more; one character longer stays in the
    // rest.
    std::string key41 = "K" + std::string(40, 'e');
    std::string key42 = key41 + "y";
    auto result = KeyValueParser::parse("Name: requests\nName:nospace\n  Indented: x\nEmpty: \n1Key: v\n" + key41 +
                                        ": ok\n" + key42 + ": long\nFiles:\n  requests/__init__.py\n");
    EXPECT_EQ(result.fields, (Rows{{"Name", "requests"}, {key41, "ok"}}));
    EXPECT_EQ(result.rest,
              "Name:nospace\n  Indented: x\nEmpty: \n1Key: v\n" + key42 + ": long\nFiles:\n  requests/__init__.py");
    EXPECT_EQ(KeyValueParser::parse("A: 1\nB: 2").rest, "");
}
