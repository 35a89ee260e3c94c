#include "core/output/TextTable.hpp"

#include <gtest/gtest.h>

#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

using Depth = Terminal::ColorDepth;
using Column = TextTable::Column;
using Cell = TextTable::Cell;

TextTable nameVersionTable() {
    TextTable table({{"Name", false, true, 4}, {"Ver", true, false, 4}});
    table.addRow({{"wget", TextStyle::green}, {"1.21", TextStyle::yellow}});
    table.addRow({{"jq", TextStyle::plain}, {"1.7", TextStyle::plain}});
    return table;
}

TEST(TextTableTest, RendersUpperCasedHeaderPaddedCellsAndRightAlignment) {
    EXPECT_EQ(nameVersionTable().render(std::nullopt, false, Depth::basic), "NAME    VER\n"
                                                                            "wget   1.21\n"
                                                                            "jq      1.7");
}

TEST(TextTableTest, ColoursWrapHeaderLineAndEachStyledCellWithItsPadding) {
    TextTable table = nameVersionTable();
    table.addRow({{"x", TextStyle::dim}, {"", TextStyle::red}});
    EXPECT_EQ(table.render(std::nullopt, true, Depth::basic), "\x1b[33m\x1b[1mNAME    VER\x1b[0m\x1b[0m\n"
                                                              "\x1b[32mwget\x1b[0m   \x1b[33m1.21\x1b[0m\n"
                                                              "jq      1.7\n"
                                                              "\x1b[90mx   \x1b[0m   \x1b[31m    \x1b[0m");
}

TEST(TextTableTest, ShrinksTheWidestFlexibleColumnFirstThenLeftToRight) {
    TextTable table({{"a", false, true, 10}, {"b", false, true, 10}});
    table.addRow({{std::string(30, 'x')}, {std::string(20, 'y')}});
    EXPECT_EQ(table.columnWidths(38), (std::vector<int>{17, 18}));
    EXPECT_EQ(table.columnWidths(std::nullopt), (std::vector<int>{30, 20}));
    // Never below the minimum: the table then stays wider than asked.
    EXPECT_EQ(table.columnWidths(5), (std::vector<int>{10, 10}));
    EXPECT_EQ(table.render(38, false, Depth::basic),
              "A                   B\n" + std::string(16, 'x') + "…   " + std::string(17, 'y') + "…");
}

TEST(TextTableTest, FixedColumnsAreNeverNarrowed) {
    TextTable table({{"Path", false, false, 4}, {"Size", true, false, 4}});
    table.addRow({{"/usr/local/Cellar/something"}, {"12 MB"}});
    std::string wide = table.render(std::nullopt, false, Depth::basic);
    EXPECT_EQ(table.render(10, false, Depth::basic), wide);
    EXPECT_EQ(wide, "PATH                           SIZE\n/usr/local/Cellar/something   12 MB");
}

TEST(TextTableTest, CutsCellsByDisplayWidthWithEllipsis) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"abcdef", "abc…"},
        {"中文字", "中… "}, // the second ideograph would cross the limit and is dropped
        {"abcd", "abcd"},
        {"a\u0301bcde", "a\u0301bc…"},
    };
    for (const Case& c : cases) {
        // "|" after the cut column shows its padding, since the last column's trailing spaces are removed.
        TextTable table({{"T", false, true, 4}, {"", false, false, 0}});
        table.addRow({{"wider than four cells"}, {"|"}});
        table.addRow({{c.text}, {"|"}});
        std::vector<std::string> lines = text::split(table.render(4 + 3 + 1, false, Depth::basic), "\n");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.expected + "   |") << c.text;
    }
}

TEST(TextTableTest, HeaderTitlesAreNeverCut) {
    TextTable table({{"Description", false, true, 3}, {"Id", false, false, 0}});
    table.addRow({{"abcdef"}, {"x"}});
    // The first column narrows from 11 to 5 cells; its title still takes 11 and pushes ID to the right.
    EXPECT_EQ(table.render(10, false, Depth::basic), "DESCRIPTION   ID\nabcd…   x");
}

TEST(TextTableTest, WithoutRowsOnlyTheHeaderAndNoTrailingSpaces) {
    TextTable table({{"Manager", false, false, 4}, {"Status", false, false, 4}});
    EXPECT_EQ(table.render(80, false, Depth::basic), "MANAGER   STATUS");
    table.addRow({{"Homebrew"}, {"ok"}});
    table.addRow({{"npm"}, {""}});
    EXPECT_EQ(table.render(80, false, Depth::basic), "MANAGER    STATUS\nHomebrew   ok\nnpm");
}

TEST(TextTableTest, ControlCharactersOfCellsAreRemoved) {
    TextTable table({{"Name", false, false, 0}});
    table.addRow({{"ev\x1b[31mil\x1b]0;title\x07\r\nx\ty"}});
    EXPECT_EQ(table.render(std::nullopt, false, Depth::basic), "NAME\nevilx\ty");
}

TEST(TextTableTest, RenderingLeavesTheTableUnchanged) {
    TextTable table = nameVersionTable();
    std::string first = table.render(3, true, Depth::trueColor);
    EXPECT_EQ(table.render(3, true, Depth::trueColor), first);
    EXPECT_EQ(table.gap, 3);
    EXPECT_EQ(table.rows.size(), 2u);
}

TEST(TextTableDeathTest, RowWithWrongCellCountStopsTheProgram) {
    TextTable table({{"A", false, false, 0}, {"B", false, false, 0}});
    EXPECT_DEATH(table.addRow({{"only one"}}), "");
}

} // namespace
} // namespace brindlewick
