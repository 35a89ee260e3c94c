#include "core/output/DisplayWidth.hpp"

#include <gtest/gtest.h>

namespace brindlewick {
namespace {

TEST(DisplayWidthTest, CountsCellsPerUserPerceivedCharacter) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 4},
        {"📌 pinned", 9},
        {"e\u0301", 1},                                    // combining acute accent
        {"한국", 4},                                       // Hangul syllables
        {"ｱＡ", 3},                                        // halfwidth katakana 1, fullwidth Latin 2
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2}, // one family emoji joined by ZWJ
        {"\U0001F1E9\U0001F1EA", 2},                       // flag: two regional indicators, one character
        {"✓\uFE0F", 1},                                    // text-style symbols stay narrow with an emoji selector
        {"⚠\uFE0F", 1},
        {"❤\uFE0F", 1},
        {"✓ current", 9},
        {"a\tb", 3},       // a control character counts 1
        {"\U00020000", 2}, // CJK extension B
        {"…", 1},
        {"ä\xff", 2}, // an ill-formed byte counts as one replacement character
    };
    for (const Case& c : cases) EXPECT_EQ(displayWidth(c.text), c.expected) << c.text;
}

TEST(DisplayWidthTest, VisibleWidthIgnoresSgrSequencesOnly) {
    EXPECT_EQ(visibleWidth("\x1b[32mok\x1b[0m"), 2);
    EXPECT_EQ(visibleWidth("\x1b[38;2;1;2;3m中\x1b[0m"), 2);
    EXPECT_EQ(withoutSGR("\x1b[33m\x1b[1mA\x1b[0m\x1b[0m"), "A");
    // Not SGR: kept (and counted) as they are.
    EXPECT_EQ(withoutSGR("\x1b[2Kx"), "\x1b[2Kx");
    EXPECT_EQ(withoutSGR("\x1b[3"), "\x1b[3");
}

TEST(DisplayWidthTest, SplitsIntoGraphemeClusters) {
    EXPECT_EQ(graphemeClusters("ae\u0301中"), (std::vector<std::string>{"a", "e\u0301", "中"}));
    EXPECT_TRUE(graphemeClusters("").empty());
}

} // namespace
} // namespace brindlewick
