/*
 * Runs the help renderer's pieces by themselves first (inline markdown, word wrap, wrap width) and
 * then whole topics, so a broken piece shows up in a small case as well as in a long expected
 * text. What a test depends on is the environment held by Plain: NO_COLOR, FORCE_COLOR and COLUMNS
 * decide the Terminal made from it, and that Terminal is handed to the renderer. One test compares
 * a hand-made topic character by character. The last tests render topics of the built-in library
 * and check properties that hold whatever their wording is.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "cli/HelpRenderer.hpp"
#include "core/output/DisplayWidth.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A context whose standard output is not a terminal and whose width comes from COLUMNS, without colours.
struct Plain {
    TempDir dir;
    TestContext test{dir};
    // Without a number COLUMNS is not set here, which is how the fallback width gets tested. The
    // member `test` is built from `dir`, so `dir` has to stay declared before it.
    explicit Plain(std::optional<int> columns) {
        test.context.environment.set("NO_COLOR", "");
        if (columns) test.context.environment.set("COLUMNS", std::to_string(*columns));
    }
    // A Terminal is made anew on each call, so a test may change the environment between two
    // renderings, as ColoursOnlyWhenWanted does.
    Terminal terminal() const { return Terminal(test.context); }
};

// Counts characters as a reader sees them, not bytes: colour sequences are taken out first, and
// “äöü” counts 3 although it takes 6 bytes in UTF-8.
int columns(const std::string& line) { return static_cast<int>(graphemeClusters(withoutSGR(line)).size()); }

} // namespace

TEST(HelpRenderer, InlineMarkdown) {
    struct Case {
        std::string text;
        bool colors;
        std::string expected;
    };
    const std::string bold = "\x1b[1m";
    const std::string info = "\x1b[38;5;147m";
    const std::string reset = "\x1b[0m";
    // A star opens italics at the start of the text or after a space, but not after “(”, so
    // “(*kept*)” keeps its stars. With colours on, italics still just lose their stars, and a
    // link's target stays uncoloured.
    const std::vector<Case> cases = {
        {"**bold** `code` and *italic* [site](https://x.example)", false,
         "bold code and italic site (https://x.example)"},
        {"(*kept*) and *start*", false, "(*kept*) and start"},
        {"*start* of text", false, "start of text"},
        {"a ** b", false, "a ** b"},
        {"**bold** `code` *it*", true, bold + "bold" + reset + " " + info + "code" + reset + " it"},
        {"[`x`](y)", true, info + "x" + reset + " (y)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpRenderer::inlineMarkdown(c.text, c.colors, Terminal::ColorDepth::palette256), c.expected)
            << c.text;
}

TEST(HelpRenderer, WordWrap) {
    struct Case {
        std::string text;
        int width;
        std::string indent;
        std::optional<std::string> first;
        std::string expected;
    };
    // Width 8 with the prefix “  1. ” is filled exactly by “aaa” (5 + 3), so “b” moves to the next
    // line, which starts with the 4-space indent. A word longer than the width stays whole, spaces
    // collapse while a tab does not break a word, and empty text still gives its prefix. Escape
    // sequences and extra UTF-8 bytes take no room.
    const std::vector<Case> cases = {
        {"a b c", 3, "", std::nullopt, "a b\nc"},
        {"one   two\tthree", 40, "", std::nullopt, "one two\tthree"},
        {"", 10, "    ", std::string("  • "), "  • "},
        {"", 10, "  ", std::nullopt, "  "},
        {"extraordinarily x", 8, "    ", std::string("  • "), "  • extraordinarily\n    x"},
        {"aaa b c", 8, "    ", std::string("  1. "), "  1. aaa\n    b c"},
        {"word word", 9, "", std::nullopt, "word word"},
        {"\x1b[1mabc\x1b[0m de", 6, "", std::nullopt, "\x1b[1mabc\x1b[0m de"},
        {"äöü ßé", 6, "", std::nullopt, "äöü ßé"},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpRenderer::wrap(c.text, c.width, c.indent, c.first), c.expected) << c.text;
}

TEST(HelpRenderer, WrapWidthFollowsTheTerminal) {
    EXPECT_EQ(HelpRenderer::wrapWidth(Plain(std::nullopt).terminal()), 90);
    EXPECT_EQ(HelpRenderer::wrapWidth(Plain(60).terminal()), 60);
    EXPECT_EQ(HelpRenderer::wrapWidth(Plain(200).terminal()), 100);
}

TEST(HelpRenderer, RendersEveryBlockKind) {
    // The source holds the awkward forms on purpose: a list numbered 3 and 9 that must come out as
    // 1 and 2, a row with a cell too few and one with a cell too many, whose “extra” is dropped.
    HelpTopic topic("t", "s", {"Short", "Kurz"},
                    {"Intro with **bold** words that wrap.\n\n## Part `one`\n\n- first item here\n- second\n\n"
                     "3. alpha beta gamma\n9. delta\n\n```\nlong code line that is never wrapped\n```\n\n"
                     "> a note that wraps\n\n| Key | Value |\n|---|---|\n| a |\n| b | c | extra |",
                     "Inhalt"});
    // At 22 columns “Intro with bold words” (21) fits and “ that” does not, while the quote with
    // its mark (4 + 17 = 21) just stays on one line. Changing the width means working out the
    // expected text again.
    Plain plain(22);
    std::string expected = "SHORT\n"
                           "────────────────────\n"
                           "\n"
                           "Intro with bold words\n"
                           "that wrap.\n"
                           "\n"
                           "Part one\n"
                           "\n"
                           "  • first item here\n"
                           "  • second\n"
                           "\n"
                           "  1. alpha beta gamma\n"
                           "  2. delta\n"
                           "\n"
                           "    long code line that is never wrapped\n"
                           "\n"
                           "  ▌ a note that wraps\n"
                           "\n"
                           "  KEY   VALUE\n"
                           "  a\n"
                           "  b     c";
    EXPECT_EQ(HelpRenderer::render(topic, AppLanguage::en, plain.terminal()), expected);
    EXPECT_EQ(text::split(HelpRenderer::render(topic, AppLanguage::de, plain.terminal()), "\n")[0], "KURZ");

    // The rule is at least 20 long and never wider than the wrap width.
    EXPECT_EQ(text::split(HelpRenderer::render(topic, AppLanguage::en, Plain(15).terminal()), "\n")[1],
              std::string("───────────────"));
}

TEST(HelpRenderer, ColoursOnlyWhenWanted) {
    const HelpTopic& topic = *HelpLibrary::topic("cli");
    Plain plain(80);
    EXPECT_FALSE(text::contains(HelpRenderer::render(topic, AppLanguage::en, plain.terminal()), "\x1b"));
    // Plain has set NO_COLOR, so it is removed first; the second rendering then shows what
    // FORCE_COLOR does by itself on an output that is no terminal.
    plain.test.context.environment.unset("NO_COLOR");
    plain.test.context.environment.set("FORCE_COLOR", "1");
    EXPECT_TRUE(text::contains(HelpRenderer::render(topic, AppLanguage::en, plain.terminal()), "\x1b["));
}

// Every topic, in both languages, fits the width. Code lines and tables may be wider, and so may the title
// and headings, which are never wrapped.
TEST(HelpRenderer, EveryTopicFitsTheWidth) {
    for (int width : {40, 80, 120}) {
        Plain plain(width);
        // The limit is what wrapWidth answers and not COLUMNS itself, as wide terminals are capped
        // (200 columns give 100).
        int wrap = HelpRenderer::wrapWidth(plain.terminal());
        for (const HelpTopic& topic : HelpLibrary::topics()) {
            for (AppLanguage language : AppLanguages::allCases()) {
                // Without its code blocks, tables and headings, the body must wrap within the width.
                std::vector<std::string> kept;
                // Each fence line flips this and is dropped itself, so the lines between two
                // fences are left out together with them.
                bool inCode = false;
                for (const std::string& line : text::split(topic.body(language), "\n")) {
                    if (text::startsWith(line, "```")) {
                        inCode = !inCode;
                        continue;
                    }
                    if (!inCode && !text::startsWith(line, "|") && !text::startsWith(line, "#")) kept.push_back(line);
                }
                // The kept lines are already those of `language`, so the same text can stand for
                // both languages.
                HelpTopic prose(topic.id, topic.symbol, {topic.titleEN, topic.titleDE},
                                {text::join(kept, "\n"), text::join(kept, "\n")});
                auto lines = text::split(HelpRenderer::render(prose, language, plain.terminal()), "\n");
                lines.erase(lines.begin()); // the title, never wrapped either
                for (const std::string& line : lines)
                    EXPECT_LE(columns(line), wrap)
                        << topic.id << " " << AppLanguages::rawValue(language) << " at " << width << ": " << line;
                EXPECT_FALSE(HelpRenderer::render(topic, language, plain.terminal()).empty());
            }
        }
    }
}
