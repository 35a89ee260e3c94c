#include <gtest/gtest.h>

#include "core/util/DocumentError.hpp"
#include "core/util/TOMLText.hpp"

using namespace brindlewick;

namespace {

TEST(TOMLText, NestingBoundCountsStructureOutsideStringsAndComments) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"a = 1\n", 0},
        {"[envs.python]\n", 2},
        {"[[bin]]\nname = \"x\"\n", 2},
        {"[envs.python]\ndependencies.python.version = \"3.12.*\"\n", 4},
        {"a.b = { c.d = [1, { e = 2 }] }\n", 5},
        // Each statement counts afresh; the header in force is added to each.
        {"[t]\na.b = 1\nc.d = 2\n", 2},
        {"[a.b.c]\n[d]\ne.f = 1\n", 3},
        // An array over several lines is one statement.
        {"x = [\n  [1],\n  [2],\n]\ny = 1\n", 3},
        // Dots, brackets and braces in strings and comments do not count.
        {"a = \"x.y.z[{\" # a.b.c [\nb = 'p.q'\n", 0},
        {"a = \"\"\"\n[not.a.header]\n\"\"\"\nb = '''\n{.}\n'''\n", 0},
        {"a = \"esc\\\"aped.\" \n", 0},
        // A backslash at the end of a one-line string does not hide the next line.
        {"a = \"open\\\nb.c = 1\n", 1},
        {"a = \"\"\"x\"\"\"\"\nb.c = 1\n", 1},
        // Numbers count: the bound may only be too high.
        {"v = [1.5, 2.5]\n", 3},
        // A bracket that starts a line inside an open array is no header.
        {"x = [\n[1.0]\n]\n", 3},
    };
    for (const auto& [text, bound] : cases) EXPECT_EQ(TOMLText::nestingBound(text), bound) << text;
}

TEST(TOMLText, ParsesOrRefusesWithTheSource) {
    auto table = TOMLText::parse("[b]\nx = 1\n[a]\ny = 2\n", "file.toml");
    auto members = TOMLText::membersInOrder(table);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "b");
    EXPECT_EQ(members[1].first, "a");
    EXPECT_EQ(table["b"]["x"].value<int>(), 1);

    std::string deep = "x = " + std::string(TOMLText::maximumNesting + 1, '[') + "\n";
    try {
        TOMLText::parse(deep, "deep.toml");
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.english(), "“deep.toml” is not valid TOML (nested more than 512 levels deep)");
    }
    EXPECT_THROW(TOMLText::parse("a = ", "a.toml"), DocumentError);
}

// toml++ 3.3 reaches a point it marks unreachable when it asks whether characters such as U+00E9 or U+FEE4
// are white space: outside strings, after a backslash in a multi-line string, and first after a line-ending
// backslash. The first two are refused before toml++ sees them; the third reads as the same text.
TEST(TOMLText, CharactersTomlppCannotClassifyNeverReachIt) {
    struct Case {
        std::string text;
        std::string valueOrError;
    };
    const Case cases[] = {
        {"[[\xEF\xBB\xA4]]\n", "“m.toml” is not valid TOML (line 1, column 3: a character beyond ASCII stands "
                               "outside a string or comment)"},
        {"a = \"x\"\n\n  é = 1\n", "“m.toml” is not valid TOML (line 3, column 3: a character beyond ASCII stands "
                                   "outside a string or comment)"},
        {"a = \"\"\"x\\é\"\"\"\n", "“m.toml” is not valid TOML (line 1, column 10: a character beyond ASCII "
                                   "follows a backslash)"},
        {"a = \"\"\"x\\  é\n\"\"\"\n", "“m.toml” is not valid TOML (line 1, column 12: a character beyond ASCII "
                                       "follows a backslash)"},
        {"a = \"\"\"x \\\n  \n\tÜber \uFEE4\"\"\"\n", "x Über \uFEE4"},
        {"a = \"\"\"\\\r\n\uFEE4\"\"\"\n", "\uFEE4"},
        {"\xEF\xBB\xBF# é ﻤ\na = 'é \\ ﻤ' # ﻤ\n", "é \\ ﻤ"},
        {"a = \"é\\\"ﻤ\"\n", "é\"ﻤ"},
        {"a = \'\'\'x\\\n  é\'\'\'\n", "x\\\n  é"},
        {"a = 1\"é\"\n", "“m.toml” is not valid TOML (line 1, column 6: a quote follows a bare value)"},
        {"a = true'é'\n", "“m.toml” is not valid TOML (line 1, column 9: a quote follows a bare value)"},
        {"b = \"x\"\"é\"\n", "“m.toml” is not valid TOML (line 1, column 8: a quote follows a bare value)"},
        // toml++ reads a bare value up to a blank, ",", "]", "}" or "#", across "=" and quotes.
        {"b = 1q-l=\"'aa\u0474'\"\n", "“m.toml” is not valid TOML (line 1, column 10: a quote follows a bare value)"},
        {"b = [1, 2x=\"é\"]\n", "“m.toml” is not valid TOML (line 1, column 12: a quote follows a bare value)"},
        {"x = [\"é\",'é', [1,\"é\"],\n  \"é\"]\nz = {\"k\"=\"é\", n = 1, \"m\"='é'}\ny.\"é\" = 1\n\"a\" "
         "=\"é\"\n[t.\"é\"]\n[[u]]\nv = 1979-05-27T07:32:00Z\n",
         "é"},
    };
    for (const auto& c : cases) {
        try {
            auto table = TOMLText::parse(c.text, "m.toml");
            EXPECT_EQ(table["a"].value<std::string>(), c.valueOrError) << c.text;
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.english(), c.valueOrError) << c.text;
        }
    }
}

} // namespace
