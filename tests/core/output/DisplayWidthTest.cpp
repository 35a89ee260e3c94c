#include "core/output/DisplayWidth.hpp"

#include <gtest/gtest.h>

#include "UnicodeData.hpp"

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

// The width of a text is that of its clusters as ICU's break iterator finds them, also where most of the text is
// measured without one: every RGI emoji sequence and texts of scripts whose characters join (Devanagari and
// Bengali conjuncts with a virama, Persian with a zero width non-joiner, Thai, Hangul jamo, combining marks),
// alone, after an ASCII word, between wide characters and before a pin.
TEST(DisplayWidthTest, MeasuresEveryTextAsItsClusters) {
    std::vector<std::string> texts = {
        "\u0915\u094D\u0937",                               // Devanagari KSSA: KA, virama, SSA
        "\u0928\u092E\u0938\u094D\u0924\u0947",             // Hindi "namaste"
        "\u0995\u09CD\u09B7",                               // Bengali KSSA
        "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", // Persian "mikhaham" with ZWNJ
        "\u0E01\u0E33",                                     // Thai KO KAI, SARA AM
        "\u1100\u1161\u11A8",                               // Hangul jamo L V T
        "\u0627\u0644\u0639\u0631\u0628\u064A\u0629",       // Arabic
        "a\u0308",                                          // a, combining diaeresis
        "\u0600\u0661",                                     // a prepended concatenation mark before a digit
        "\r\n",
        "\u2191 outdated",
        "\u21bb updates itself",
    };
    auto measure = [](const std::vector<std::string>& cases) {
        for (const std::string& text : cases)
            for (const std::string& shown : {text, "pkg " + text, "\u4e2d" + text + "\u6587", text + " \U0001F4CC",
                                             text + "\u0301", "\u00e9" + text}) {
                int clusters = 0;
                for (const std::string& cluster : graphemeClusters(shown)) clusters += clusterWidth(cluster);
                EXPECT_EQ(displayWidth(shown), clusters) << shown;
            }
    };
    // The scripts first: only the emoji sequences need Unicode's data files.
    measure(texts);
    testing::EmojiSequences emoji = testing::rgiEmojiSequences();
    if (emoji.missing) GTEST_SKIP() << *emoji.missing;
    std::vector<std::string> sequences;
    for (const auto& sequence : emoji.sequences) sequences.push_back(sequence.text);
    measure(sequences);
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
