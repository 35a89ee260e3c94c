#include <gtest/gtest.h>

#include "core/output/DisplayWidth.hpp"
#include "core/output/WelcomeArt.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using Depth = Terminal::ColorDepth;

TEST(WelcomeArt, NearestPaletteColour) {
    struct Case {
        WelcomeArt::RGB color;
        int index;
    };
    const std::vector<Case> cases = {
        {{215, 119, 87}, 173}, {{0, 0, 0}, 16}, {{255, 255, 255}, 231}, {{128, 128, 128}, 244}, {{8, 8, 8}, 232}};
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeArt::index256(c.color), c.index) << c.color.r << "," << c.color.g << "," << c.color.b;
}

TEST(WelcomeArt, PictureIsSymmetricOutsideTheScreenAndStuds) {
    auto grid = WelcomeArt::grid(4, false);
    for (int row = 0; row < WelcomeArt::height; ++row) {
        bool screenRow = row >= 7 && row <= 15;
        bool studRow = row == 18 || row == 20;
        if (screenRow || studRow) continue;
        for (int column = 0; column < WelcomeArt::width / 2; ++column)
            EXPECT_EQ(grid[row][column], grid[row][WelcomeArt::width - 1 - column]) << row << "," << column;
    }
    // Rounded corners and the handle's opening are transparent.
    EXPECT_FALSE(grid[5][1]);
    EXPECT_FALSE(grid[3][14]);
    EXPECT_TRUE(grid[0][9]);
}

TEST(WelcomeArt, MarksAndGlintChangeOnlyTheirPixels) {
    using RGB = WelcomeArt::RGB;
    auto none = WelcomeArt::grid(0, false);
    auto two = WelcomeArt::grid(2, false);
    auto all = WelcomeArt::grid(9, false);
    EXPECT_EQ(none[8][23], (RGB{86, 100, 109}));
    EXPECT_EQ(two[8][23], (RGB{45, 225, 194}));
    EXPECT_EQ(two[10][23], (RGB{255, 168, 38})); // the second line carries the accent
    EXPECT_EQ(two[12][23], (RGB{86, 100, 109}));
    EXPECT_EQ(all[14][23], (RGB{45, 225, 194}));
    EXPECT_EQ(WelcomeArt::grid(-3, false), none);

    auto glint = WelcomeArt::grid(4, true);
    EXPECT_EQ(glint[18][11], (RGB{141, 247, 228}));
    EXPECT_EQ(all[18][11], (RGB{45, 225, 194}));
    EXPECT_EQ(glint[19][13], (RGB{20, 168, 143}));
}

TEST(WelcomeArt, CharacterRows) {
    for (Depth depth : {Depth::palette256, Depth::trueColor}) {
        auto hidden = WelcomeArt::lines(4, false, 0, depth);
        ASSERT_EQ(hidden.size(), 12u);
        for (const auto& row : hidden) EXPECT_EQ(row, std::string(30, ' '));

        auto shown = WelcomeArt::lines(4, false, 12, depth);
        for (const auto& row : shown) {
            EXPECT_EQ(graphemeClusters(withoutSGR(row)).size(), 30u);
            EXPECT_TRUE(text::endsWith(row, "\x1b[0m"));
        }
        auto partly = WelcomeArt::lines(4, false, 5, depth);
        EXPECT_EQ(partly[4], shown[4]);
        EXPECT_EQ(partly[5], std::string(30, ' '));
    }
    // Row 0: columns 0–8 are transparent, then the handle's top edge (upper) over the handle (lower).
    std::string trueRow = WelcomeArt::lines(0, false, 1, Depth::trueColor)[0];
    EXPECT_EQ(trueRow.substr(0, 9), std::string(9, ' '));
    EXPECT_EQ(trueRow.substr(9), "\x1b[0m\x1b[38;2;154;167;178;48;2;108;120;130m▀▀▀▀▀▀▀▀▀▀▀▀\x1b[0m         \x1b[0m");
    std::string paletteRow = WelcomeArt::lines(0, false, 1, Depth::palette256)[0];
    std::string paletteStart = "\x1b[0m\x1b[38;5;" + std::to_string(WelcomeArt::index256({154, 167, 178})) +
                               ";48;5;" + std::to_string(WelcomeArt::index256({108, 120, 130})) + "m▀";
    EXPECT_EQ(paletteRow.substr(9, paletteStart.size()), paletteStart);
    // Row 1 (pixel rows 2 and 3): the handle's sides are full blocks, its opening stays blank.
    std::string sides = withoutSGR(WelcomeArt::lines(0, false, 2, Depth::trueColor)[1]);
    EXPECT_EQ(sides, "         ██        ██         ");
}
