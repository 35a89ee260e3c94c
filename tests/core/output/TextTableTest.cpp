/*
 * Pins down how TextTable lays out rows: widths counted in terminal cells, upper-cased titles,
 * gaps of three cells, narrowing with an ellipsis, and colour escapes. The tests fill a table
 * through addRow and compare render with literal output, so one changed space fails them;
 * columnWidths shows the narrowing by itself. Column values run in the order title, right-aligned,
 * may narrow, minimum width and, optionally, kind of content. One test ties write, which fetches
 * its rows through a callback, to render.
 */
#include "core/output/TextTable.hpp"

#include <gtest/gtest.h>

#include <sstream>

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

// Padding belongs to the coloured part: x gets its three blanks inside the dim escapes, and the
// empty red cell keeps four blanks at the line's end, as they stand before the reset. Plain cells
// get no escapes, and the header is wrapped once as a whole line.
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
    // 38 less the gap of 3 leaves 35 cells for columns that want 50. The first gives up 10 to
    // match the second at 20, then the last 5 are taken in turn from the left: three from the
    // first, two from the second.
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
        {"a\tbcdef", "a\tb…"}, // a control character is a cell like any other ASCII byte
        {"a\u0301bcde", "a\u0301bc…"},
    };
    for (const Case& c : cases) {
        // "|" after the cut column shows its padding, since the last column's trailing spaces are removed.
        TextTable table({{"T", false, true, 4}, {"", false, false, 0}});
        // This long row makes the first column want 21 cells, so it is narrowed to 4 in each case,
        // even for abcd, which fits and must stay whole.
        table.addRow({{"wider than four cells"}, {"|"}});
        table.addRow({{c.text}, {"|"}});
        std::vector<std::string> lines = text::split(table.render(4 + 3 + 1, false, Depth::basic), "\n");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.expected + "   |") << c.text;
    }
}

TEST(TextTableTest, HeaderTitlesAreNeverCutAndStayOverTheirColumns) {
    TextTable table({{"Description", false, true, 3}, {"Id", false, false, 0}});
    table.addRow({{"abcdefghijklmnop"}, {"x"}});
    // The first column narrows from 16 cells no further than its title's 11, so ID stays over x; the table
    // stays wider than 10 cells.
    EXPECT_EQ(table.render(10, false, Depth::basic), "DESCRIPTION   ID\nabcdefghij…   x");
    // "GRÖSSE" prints in six cells although "Größe" has five: the column keeps six.
    TextTable german({{"Größe", false, true, 1}, {"Id", false, false, 0}});
    german.addRow({{"12 345 678 MB"}, {"x"}});
    EXPECT_EQ(german.render(8, false, Depth::basic), "GRÖSSE   ID\n12 34…   x");
}

TEST(TextTableTest, ColumnsAreMeasuredByTheirUpperCasedTitle) {
    // "Größe" has five cells but prints as "GRÖSSE", six: the next column starts after it.
    TextTable table({{"Größe", true, false, 4}, {"Hinweis", false, false, 4}});
    table.addRow({{"12 MB"}, {"x"}});
    EXPECT_EQ(table.render(std::nullopt, false, Depth::basic), "GRÖSSE   HINWEIS\n 12 MB   x");
}

TEST(TextTableTest, PathsIDsAndDescriptionsGiveWayFirstAndVersionsNeverDo) {
    using Content = TextTable::Content;
    // Version is marked as narrowing with a minimum of 4, like its neighbours; its content kind is
    // what keeps it at 13 cells below.
    TextTable table({{"Name", false, true, 4},
                     {"Version", false, true, 4, Content::version},
                     {"ID", false, true, 6, Content::identifier},
                     {"Path", false, true, 4, Content::path}});
    table.addRow({{"google-chrome"}, {"131.0.6778.86"}, {"20250302-140509-750-0a1b2c3d"}, {"/opt/homebrew/bin/brew"}});
    // Natural widths 13, 13, 28 and 22 with three gaps of 3: 85 cells.
    struct Case {
        // Includes the gaps: 60 leaves 51 cells. Name and Version keep 26, so ID and Path share
        // 25, and as ID is cut first in a turn it ends one narrower, at 12.
        int maxWidth;
        std::vector<int> widths;
    } cases[] = {
        {80, {13, 13, 23, 22}}, // the wider of ID and Path gives way first
        {60, {13, 13, 12, 13}}, // then both in turn, the name untouched
        {40, {8, 13, 6, 4}},    // ID and Path at their minimum: then the name
        {30, {4, 13, 6, 4}},    // all at their minimum but the version: wider than asked
    };
    for (const Case& c : cases) EXPECT_EQ(table.columnWidths(c.maxWidth), c.widths) << c.maxWidth;
    std::string narrow = table.render(30, false, Depth::basic);
    EXPECT_EQ(text::split(narrow, "\n")[1], "goo…   131.0.6778.86   20250…   /op…") << narrow;
}

TEST(TextTableTest, WithoutRowsOnlyTheHeaderAndNoTrailingSpaces) {
    TextTable table({{"Manager", false, false, 4}, {"Status", false, false, 4}});
    EXPECT_EQ(table.render(80, false, Depth::basic), "MANAGER   STATUS");
    table.addRow({{"Homebrew"}, {"ok"}});
    // An empty last cell leaves neither padding nor gap behind: the line ends at npm.
    table.addRow({{"npm"}, {""}});
    EXPECT_EQ(table.render(80, false, Depth::basic), "MANAGER    STATUS\nHomebrew   ok\nnpm");
}

TEST(TextTableTest, ControlCharactersOfCellsAreRemoved) {
    TextTable table({{"Name", false, false, 0}});
    // Escape sequences go whole, the window title's text and closing bell included, and so do CR
    // and LF, which would break the row in two. The tab stays.
    table.addRow({{"ev\x1b[31mil\x1b]0;title\x07\r\nx\ty"}});
    EXPECT_EQ(table.render(std::nullopt, false, Depth::basic), "NAME\nevilx\ty");
}

TEST(TextTableTest, RenderingLeavesTheTableUnchanged) {
    TextTable table = nameVersionTable();
    // Colours and a width that cannot be met must not write back into the public gap and rows, or
    // a second render could differ.
    std::string first = table.render(3, true, Depth::trueColor);
    EXPECT_EQ(table.render(3, true, Depth::trueColor), first);
    EXPECT_EQ(table.gap, 3);
    EXPECT_EQ(table.rows.size(), 2u);
}

TEST(TextTableTest, WrittenRowByRowAsRendered) {
    std::vector<std::vector<Cell>> rows = {
        {{"google-chrome", TextStyle::green}, {"131.0.6778.86", TextStyle::dim}},
        {{"ev\x1b[31mil\r\n", TextStyle::plain}, {"1.0", TextStyle::red}},
        {{"中文字中文字", TextStyle::plain}, {"", TextStyle::plain}},
    };
    TextTable stored({{"Name", false, true, 4}, {"Version", true, false, 4, TextTable::Content::version}});
    for (const auto& row : rows) stored.addRow(row);
    TextTable streamed(stored.columns);
    std::size_t asked = 0;
    auto row = [&](std::size_t index) {
        ++asked;
        return rows.at(index);
    };
    // At 22 the Name column narrows to 22 - 3 - 13 = 6 cells, since Version keeps its 13; without
    // a limit both have 13.
    for (std::optional<int> maxWidth : {std::optional<int>(), std::optional<int>(22)})
        for (bool colors : {false, true}) {
            std::ostringstream out;
            streamed.write(out, rows.size(), row, maxWidth, colors, Depth::basic);
            EXPECT_EQ(out.str(), stored.render(maxWidth, colors, Depth::basic) + "\n") << maxWidth.value_or(0);
        }
    // Four writes over three rows make 24 calls, two per row: widths depend on all rows, so they
    // must be known before the first line goes out. A callback has to give the same row for an
    // index both times.
    EXPECT_EQ(asked, 4 * 2 * rows.size());
    std::ostringstream empty;
    streamed.write(empty, 0, row, 80, false, Depth::basic);
    EXPECT_EQ(empty.str(), "NAME   VERSION\n");
}

TEST(TextTableDeathTest, RowWithWrongCellCountStopsTheProgram) {
    TextTable table({{"A", false, false, 0}, {"B", false, false, 0}});
    // The empty pattern accepts whatever is printed; what counts is that the process dies when a
    // row has fewer cells than columns.
    EXPECT_DEATH(table.addRow({{"only one"}}), "");
}

} // namespace
} // namespace brindlewick
