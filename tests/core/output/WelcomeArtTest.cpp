// The welcome picture as the animation uses it: what changes from one frame to the next, how pixels become
// half-block cells, and which escape form each colour depth gets.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <tuple>

#include "core/output/DisplayWidth.hpp"
#include "core/output/WelcomeArt.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using Depth = Terminal::ColorDepth;
using WelcomeArt::Grid;
using WelcomeArt::RGB;

namespace {

struct Change {
    int row;
    int column;
    std::optional<RGB> before;
    std::optional<RGB> after;
};

std::vector<Change> changes(const Grid& before, const Grid& after) {
    std::vector<Change> found;
    for (int row = 0; row < WelcomeArt::height; ++row)
        for (int column = 0; column < WelcomeArt::width; ++column) {
            const auto& a = before[static_cast<size_t>(row)][static_cast<size_t>(column)];
            const auto& b = after[static_cast<size_t>(row)][static_cast<size_t>(column)];
            if (a != b) found.push_back({row, column, a, b});
        }
    return found;
}

int brightness(const RGB& color) { return color.r + color.g + color.b; }

// One drawn cell: its glyph and the colours in force (foreground, background), read back from true colours.
struct Cell {
    std::string glyph;
    std::optional<RGB> fg;
    std::optional<RGB> bg;
};

std::vector<Cell> cells(const std::string& line) {
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    std::vector<Cell> out;
    std::optional<RGB> fg, bg;
    size_t at = 0;
    while (at < line.size()) {
        std::smatch match;
        std::string rest = line.substr(at);
        if (std::regex_search(rest, match, sgr, std::regex_constants::match_continuous)) {
            std::vector<std::string> parameters = text::split(match[1].str(), ";");
            if (parameters.size() == 1 && (parameters[0] == "0" || parameters[0].empty())) {
                fg.reset();
                bg.reset();
            }
            for (size_t i = 0; i + 5 <= parameters.size(); i += 5) {
                RGB color{std::stoi(parameters[i + 2]), std::stoi(parameters[i + 3]), std::stoi(parameters[i + 4])};
                EXPECT_EQ(parameters[i + 1], "2") << "true colours only: " << match[0].str();
                (parameters[i] == "38" ? fg : bg) = color;
            }
            at += static_cast<size_t>(match.length(0));
            continue;
        }
        std::string cluster = graphemeClusters(rest).front();
        out.push_back({cluster, fg, bg});
        at += cluster.size();
    }
    return out;
}

} // namespace

// The animation marks the four task lines one after another: every step changes exactly one line (top to
// bottom), and the second line is marked in the accent colour, the others alike.
TEST(WelcomeArt, EachMarkChangesOneTaskLineTheSecondInTheAccent) {
    std::vector<int> markedRows;
    std::vector<RGB> markColors;
    for (int marks = 1; marks <= 4; ++marks) {
        SCOPED_TRACE(marks);
        auto changed = changes(WelcomeArt::grid(marks - 1, false), WelcomeArt::grid(marks, false));
        ASSERT_FALSE(changed.empty());
        std::set<int> rows;
        std::set<std::tuple<int, int, int>> colors;
        for (const Change& change : changed) {
            rows.insert(change.row);
            ASSERT_TRUE(change.before && change.after) << "marking draws over the screen, never over the background";
            colors.insert({change.after->r, change.after->g, change.after->b});
        }
        ASSERT_EQ(rows.size(), 1u) << "one task line per step";
        EXPECT_EQ(colors.size(), 1u) << "one mark colour per line";
        if (!markedRows.empty()) EXPECT_GT(*rows.begin(), markedRows.back()) << "lines are marked top to bottom";
        markedRows.push_back(*rows.begin());
        markColors.push_back(*changed.front().after);
    }
    EXPECT_NE(markColors[1], markColors[0]) << "the second line carries the accent";
    EXPECT_EQ(markColors[2], markColors[0]);
    EXPECT_EQ(markColors[3], markColors[0]);
    // Counts outside 0–4 are clamped.
    EXPECT_EQ(WelcomeArt::grid(-3, false), WelcomeArt::grid(0, false));
    EXPECT_EQ(WelcomeArt::grid(9, false), WelcomeArt::grid(4, false));
}

// The glint brightens the clasp and nothing else: the same pixels whatever is marked, none on a task line.
TEST(WelcomeArt, GlintBrightensTheClaspOnly) {
    auto glinting = changes(WelcomeArt::grid(4, false), WelcomeArt::grid(4, true));
    ASSERT_FALSE(glinting.empty());
    std::set<std::pair<int, int>> pixels;
    for (const Change& change : glinting) {
        ASSERT_TRUE(change.before && change.after);
        EXPECT_GT(brightness(*change.after), brightness(*change.before)) << change.row << "," << change.column;
        pixels.insert({change.row, change.column});
    }
    for (int marks = 0; marks <= 3; ++marks) {
        auto same = changes(WelcomeArt::grid(marks, false), WelcomeArt::grid(marks, true));
        std::set<std::pair<int, int>> samePixels;
        for (const Change& change : same) samePixels.insert({change.row, change.column});
        EXPECT_EQ(samePixels, pixels) << marks;
    }
    for (const Change& mark : changes(WelcomeArt::grid(0, false), WelcomeArt::grid(4, false)))
        EXPECT_FALSE(pixels.count({mark.row, mark.column})) << mark.row << "," << mark.column;
    // The drawn rows show it too.
    EXPECT_NE(WelcomeArt::lines(4, true, WelcomeArt::rows, Depth::trueColor),
              WelcomeArt::lines(4, false, WelcomeArt::rows, Depth::trueColor));
}

// Every character cell shows the pixel above and the pixel below it: both absent, a blank without colours
// (the terminal's own background); one present, the half block on its side; both alike, a full block; both
// different, the upper half block over the lower pixel's background.
TEST(WelcomeArt, CellsShowTheirTwoPixelsAsHalfBlocks) {
    for (bool glint : {false, true}) {
        Grid picture = WelcomeArt::grid(2, glint);
        auto drawn = WelcomeArt::lines(2, glint, WelcomeArt::rows, Depth::trueColor);
        ASSERT_EQ(drawn.size(), static_cast<size_t>(WelcomeArt::rows));
        std::set<std::string> glyphs;
        for (int row = 0; row < WelcomeArt::rows; ++row) {
            auto shown = cells(drawn[static_cast<size_t>(row)]);
            ASSERT_EQ(shown.size(), static_cast<size_t>(WelcomeArt::width)) << row;
            for (int column = 0; column < WelcomeArt::width; ++column) {
                SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
                const auto& upper = picture[static_cast<size_t>(2 * row)][static_cast<size_t>(column)];
                const auto& lower = picture[static_cast<size_t>(2 * row + 1)][static_cast<size_t>(column)];
                const Cell& cell = shown[static_cast<size_t>(column)];
                glyphs.insert(cell.glyph);
                if (!upper && !lower) {
                    EXPECT_EQ(cell.glyph, " ");
                    EXPECT_FALSE(cell.fg || cell.bg);
                } else if (!upper) {
                    EXPECT_EQ(cell.glyph, "▄");
                    EXPECT_EQ(cell.fg, lower);
                    EXPECT_FALSE(cell.bg);
                } else if (!lower) {
                    EXPECT_EQ(cell.glyph, "▀");
                    EXPECT_EQ(cell.fg, upper);
                    EXPECT_FALSE(cell.bg);
                } else if (*upper == *lower) {
                    EXPECT_EQ(cell.glyph, "█");
                    EXPECT_EQ(cell.fg, upper);
                } else {
                    EXPECT_EQ(cell.glyph, "▀");
                    EXPECT_EQ(cell.fg, upper);
                    EXPECT_EQ(cell.bg, lower);
                }
            }
            EXPECT_TRUE(text::endsWith(drawn[static_cast<size_t>(row)], "\x1b[0m")) << "every row ends reset";
        }
        EXPECT_EQ(glyphs, (std::set<std::string>{" ", "▀", "▄", "█"})) << "the picture uses every kind of cell";
    }
}

// The animation reveals the picture from the top: rows from `visibleRows` on are plain blanks of its width.
TEST(WelcomeArt, RowsAppearFromTheTop) {
    auto full = WelcomeArt::lines(0, false, WelcomeArt::rows, Depth::palette256);
    for (int visible = 0; visible <= WelcomeArt::rows; ++visible) {
        SCOPED_TRACE(visible);
        auto partly = WelcomeArt::lines(0, false, visible, Depth::palette256);
        ASSERT_EQ(partly.size(), static_cast<size_t>(WelcomeArt::rows));
        for (int row = 0; row < WelcomeArt::rows; ++row) {
            const std::string& line = partly[static_cast<size_t>(row)];
            if (row < visible) {
                EXPECT_EQ(line, full[static_cast<size_t>(row)]);
                EXPECT_TRUE(text::contains(line, "\x1b[")) << "a shown row is drawn in colour";
            } else {
                EXPECT_EQ(line, std::string(WelcomeArt::width, ' '));
            }
        }
    }
}

// A terminal of 256 colours gets palette escapes only, one of true colours the exact ones; both show the same
// cells.
TEST(WelcomeArt, TheColourDepthChoosesTheEscapeForm) {
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    static const std::regex palette("(0|[34]8;5;\\d{1,3}(;48;5;\\d{1,3})?)");
    static const std::regex exact("(0|[34]8;2;\\d{1,3};\\d{1,3};\\d{1,3}(;48;2;\\d{1,3};\\d{1,3};\\d{1,3})?)");
    for (bool glint : {false, true}) {
        auto indexed = WelcomeArt::lines(3, glint, WelcomeArt::rows, Depth::palette256);
        auto precise = WelcomeArt::lines(3, glint, WelcomeArt::rows, Depth::trueColor);
        for (int row = 0; row < WelcomeArt::rows; ++row) {
            const std::string& a = indexed[static_cast<size_t>(row)];
            const std::string& b = precise[static_cast<size_t>(row)];
            EXPECT_EQ(withoutSGR(a), withoutSGR(b)) << row;
            size_t paletteEscapes = 0;
            for (auto it = std::sregex_iterator(a.begin(), a.end(), sgr); it != std::sregex_iterator();
                 ++it, ++paletteEscapes)
                EXPECT_TRUE(std::regex_match((*it)[1].str(), palette)) << (*it)[1].str();
            size_t exactEscapes = 0;
            for (auto it = std::sregex_iterator(b.begin(), b.end(), sgr); it != std::sregex_iterator();
                 ++it, ++exactEscapes)
                EXPECT_TRUE(std::regex_match((*it)[1].str(), exact)) << (*it)[1].str();
            EXPECT_GT(paletteEscapes, 1u) << row;
            EXPECT_GT(exactEscapes, 1u) << row;
        }
    }
}

// The 256-colour form takes a nearest colour of the palette's colour cube and grey ramp: every palette colour
// stands for itself, and no palette colour is nearer to any other colour than the one chosen.
TEST(WelcomeArt, PaletteIndexIsANearestPaletteColour) {
    std::vector<RGB> palette(256);
    constexpr int levels[] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i)
        palette[static_cast<size_t>(16 + i)] = {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
    for (int i = 0; i < 24; ++i) palette[static_cast<size_t>(232 + i)] = {8 + 10 * i, 8 + 10 * i, 8 + 10 * i};
    auto distance = [](const RGB& a, const RGB& b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    for (int index = 16; index < 256; ++index)
        EXPECT_EQ(WelcomeArt::index256(palette[static_cast<size_t>(index)]), index);
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                RGB color{r, g, b};
                int chosen = WelcomeArt::index256(color);
                ASSERT_GE(chosen, 16);
                ASSERT_LE(chosen, 255);
                int best = distance(color, palette[16]);
                for (int index = 17; index < 256; ++index)
                    best = std::min(best, distance(color, palette[static_cast<size_t>(index)]));
                EXPECT_EQ(distance(color, palette[static_cast<size_t>(chosen)]), best) << r << "," << g << "," << b;
            }
}
