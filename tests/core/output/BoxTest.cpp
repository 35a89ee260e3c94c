/*
 * Checks the exact text of a rounded frame: every line gets a space on each side and is padded to
 * the widest one, and the last border has no newline after it. Colour, when on, goes to the frame
 * alone.
 */
#include "core/output/Box.hpp"

#include <gtest/gtest.h>

namespace brindlewick {
namespace {

using Depth = Terminal::ColorDepth;

TEST(BoxTest, FramesLinesPaddedToTheWidestVisibleLine) {
    EXPECT_EQ(Box::render({"ab", ""}, false, Depth::basic, 0), "╭────╮\n"
                                                               "│ ab │\n"
                                                               "│    │\n"
                                                               "╰────╯");
    // The SGR codes take no cells and 中 takes two, so both lines count as 2 wide and get no
    // padding.
    EXPECT_EQ(Box::render({"\x1b[32mok\x1b[0m", "中"}, false, Depth::basic, 0), "╭────╮\n"
                                                                                "│ \x1b[32mok\x1b[0m │\n"
                                                                                "│ 中 │\n"
                                                                                "╰────╯");
}

TEST(BoxTest, MinimumWidthAndNoLines) {
    // The minimum applies to the text without its side spaces: 3 gives 3 + 2 = 5 dashes.
    EXPECT_EQ(Box::render({"a"}, false, Depth::basic, 3), "╭─────╮\n│ a   │\n╰─────╯");
    EXPECT_EQ(Box::render({}, false, Depth::basic, 1), "╭───╮\n╰───╯");
    // A negative minimum counts as zero, leaving the two side spaces.
    EXPECT_EQ(Box::render({}, false, Depth::basic, -4), "╭──╮\n╰──╯");
}

TEST(BoxTest, ColoursTheFrameOnly) {
    EXPECT_EQ(Box::render({"hi"}, true, Depth::basic, 0), "\x1b[33m╭────╮\x1b[0m\n"
                                                          "\x1b[33m│\x1b[0m hi \x1b[33m│\x1b[0m\n"
                                                          "\x1b[33m╰────╯\x1b[0m");
}

} // namespace
} // namespace brindlewick
