/*
 * Checks the SGR codes of each text style at each colour depth and how they are wrapped around
 * text. ansiCode gives only the parameters; apply and heading add the escape characters and the
 * reset.
 */
#include "core/output/TextStyle.hpp"

#include <gtest/gtest.h>

namespace brindlewick {
namespace {

using Depth = Terminal::ColorDepth;

TEST(TextStyleTest, CodesPerDepth) {
    struct Case {
        TextStyle style;
        // No value means that the style has no code at all, as for plain. Bold is the same at
        // every depth, since it is not a colour.
        std::optional<std::string> basic, palette, trueColor;
    } cases[] = {
        {TextStyle::plain, std::nullopt, std::nullopt, std::nullopt},
        {TextStyle::bold, "1", "1", "1"},
        {TextStyle::dim, "90", "38;5;246", "38;2;153;153;153"},
        {TextStyle::accent, "33", "38;5;173", "38;2;215;119;87"},
        {TextStyle::green, "32", "38;5;71", "38;2;78;186;101"},
        {TextStyle::red, "31", "38;5;204", "38;2;255;107;128"},
        {TextStyle::yellow, "33", "38;5;214", "38;2;255;193;7"},
        {TextStyle::info, "36", "38;5;147", "38;2;177;185;249"},
    };
    for (const Case& c : cases) {
        // The comparisons below print only codes, so the trace adds the number of the style that
        // failed.
        SCOPED_TRACE(static_cast<int>(c.style));
        EXPECT_EQ(TextStyles::ansiCode(c.style, Depth::basic), c.basic);
        EXPECT_EQ(TextStyles::ansiCode(c.style, Depth::palette256), c.palette);
        EXPECT_EQ(TextStyles::ansiCode(c.style, Depth::trueColor), c.trueColor);
    }
}

TEST(TextStyleTest, ApplyWrapsOnlyStyledNonEmptyTextWithColoursOn) {
    // Empty text stays empty even with a style and colours on, so no stray codes reach the output.
    struct Case {
        TextStyle style;
        std::string text;
        bool colors;
        Depth depth;
        std::string expected;
    } cases[] = {
        {TextStyle::green, "ok", true, Depth::basic, "\x1b[32mok\x1b[0m"},
        {TextStyle::yellow, "1.2", true, Depth::palette256, "\x1b[38;5;214m1.2\x1b[0m"},
        {TextStyle::bold, "x", true, Depth::trueColor, "\x1b[1mx\x1b[0m"},
        {TextStyle::green, "ok", false, Depth::basic, "ok"},
        {TextStyle::plain, "ok", true, Depth::basic, "ok"},
        {TextStyle::red, "", true, Depth::basic, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextStyles::apply(c.style, c.text, c.colors, c.depth), c.expected);
}

TEST(TextStyleTest, HeadingIsBoldInsideAccent) {
    // Bold is wrapped first and accent around the result, so each adds its own reset and two stand
    // at the end.
    EXPECT_EQ(TextStyles::heading("NAME", true, Depth::basic), "\x1b[33m\x1b[1mNAME\x1b[0m\x1b[0m");
    EXPECT_EQ(TextStyles::heading("NAME", true, Depth::palette256), "\x1b[38;5;173m\x1b[1mNAME\x1b[0m\x1b[0m");
    EXPECT_EQ(TextStyles::heading("NAME", false, Depth::basic), "NAME");
    EXPECT_EQ(TextStyles::heading("", true, Depth::basic), "");
}

} // namespace
} // namespace brindlewick
