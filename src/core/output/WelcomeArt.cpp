/*
 * Paints the tool case into a pixel grid and turns that grid into terminal text. grid lays
 * rectangles over one another, so a later fill covers an earlier one and their order is part of
 * the picture. lines folds two pixel rows into one character row, taking the colours of each cell
 * from sgr.
 */
#include "core/output/WelcomeArt.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace brindlewick::WelcomeArt {

namespace {

// labelLength is in pixels; the longest, 10, covers columns 8 to 17 and its tail 19 and 20, clear
// of the status pixel in column 23.
struct Item {
    int labelLength;
    bool accent;
};
constexpr Item items[] = {{8, false}, {10, true}, {6, false}, {9, false}};

constexpr RGB cubes[] = {{229, 72, 77}, {245, 165, 36}, {76, 141, 246}, {167, 139, 250}};

constexpr RGB mint{45, 225, 194};
constexpr RGB glintMint{141, 247, 228};
constexpr RGB deepMint{20, 168, 143};

// Both ends of each range are included; callers keep rows within 0 to 23 and columns within 0 to
// 29. No colour cuts a transparent hole.
void fill(Grid& grid, int rowFrom, int rowTo, int columnFrom, int columnTo, std::optional<RGB> color) {
    for (int row = rowFrom; row <= rowTo; ++row)
        for (int column = columnFrom; column <= columnTo; ++column)
            grid[static_cast<size_t>(row)][static_cast<size_t>(column)] = color;
}

// Mint as a true-colour foreground gives "38;2;45;225;194"; two absent colours give the empty
// text, which lines takes as the terminal's defaults.
std::string sgr(const std::optional<RGB>& fg, const std::optional<RGB>& bg, Terminal::ColorDepth depth) {
    auto part = [depth](const char* prefix, const RGB& color) {
        if (depth == Terminal::ColorDepth::trueColor)
            return fmt::format("{}8;2;{};{};{}", prefix, color.r, color.g, color.b);
        return fmt::format("{}8;5;{}", prefix, index256(color));
    };
    std::string text;
    if (fg) text = part("3", *fg);
    if (bg) text += (text.empty() ? "" : ";") + part("4", *bg);
    return text;
}

} // namespace

Grid grid(int marks, bool glint) {
    Grid g{};
    fill(g, 0, 5, 9, 20, RGB{108, 120, 130});
    fill(g, 2, 5, 11, 18, std::nullopt);
    fill(g, 0, 0, 9, 20, RGB{154, 167, 178});
    fill(g, 5, 22, 1, 28, RGB{67, 76, 84});
    fill(g, 5, 5, 1, 28, RGB{94, 107, 118});
    fill(g, 20, 22, 1, 28, RGB{46, 53, 59});
    // Pairs are column first, then row, the reverse of fill's order; three pixels go at each
    // corner to round it.
    constexpr int corners[][2] = {{1, 5},  {28, 5},  {1, 22}, {28, 22}, {1, 6},  {28, 6},
                                  {1, 21}, {28, 21}, {2, 5},  {27, 5},  {2, 22}, {27, 22}};
    for (const auto& corner : corners) fill(g, corner[1], corner[1], corner[0], corner[0], std::nullopt);
    fill(g, 7, 15, 4, 25, mint);
    fill(g, 8, 14, 5, 24, RGB{11, 29, 36});
    for (int k = 0; k < 4; ++k) {
        int row = 8 + 2 * k;
        const Item& item = items[k];
        fill(g, row, row, 6, 6, cubes[k]);
        fill(g, row, row, 8, 7 + item.labelLength, RGB{169, 182, 191});
        fill(g, row, row, 9 + item.labelLength, 10 + item.labelLength, RGB{61, 74, 82});
        RGB status = k < marks ? (item.accent ? RGB{255, 168, 38} : mint) : RGB{86, 100, 109};
        fill(g, row, row, 23, 23, status);
    }
    fill(g, 18, 20, 1, 28, RGB{35, 41, 46});
    for (int column = 2; column <= 26; column += 2) {
        fill(g, 18, 18, column, column, RGB{201, 138, 75});
        fill(g, 20, 20, column, column, RGB{201, 138, 75});
    }
    // Comes after the band so that it hides the dots in columns 12 to 18; the fills below repaint
    // its edges, which therefore look the same with or without glint.
    fill(g, 17, 21, 11, 18, glint ? glintMint : mint);
    fill(g, 17, 17, 11, 18, glintMint);
    fill(g, 21, 21, 11, 18, deepMint);
    fill(g, 19, 19, 13, 16, deepMint);
    return g;
}

std::vector<std::string> lines(int marks, bool glint, int visibleRows, Terminal::ColorDepth depth) {
    Grid picture = grid(marks, glint);
    std::vector<std::string> out;
    for (int i = 0; i < rows; ++i) {
        if (i >= visibleRows) {
            out.emplace_back(static_cast<size_t>(width), ' ');
            continue;
        }
        std::string line;
        std::string current;
        for (int column = 0; column < width; ++column) {
            const auto& upper = picture[static_cast<size_t>(2 * i)][static_cast<size_t>(column)];
            const auto& lower = picture[static_cast<size_t>(2 * i + 1)][static_cast<size_t>(column)];
            const char* glyph = " ";
            std::optional<RGB> fg, bg;
            if (!upper && lower) {
                glyph = "▄";
                fg = lower;
            } else if (upper && !lower) {
                glyph = "▀";
                fg = upper;
            } else if (upper && lower) {
                fg = upper;
                if (*upper == *lower) {
                    glyph = "█";
                } else {
                    glyph = "▀";
                    bg = lower;
                }
            }
            std::string parameters = sgr(fg, bg, depth);
            if (parameters != current) {
                // The reset drops the previous cell's background, which a cell that sets only a
                // foreground would otherwise keep.
                line += "\x1b[0m";
                if (!parameters.empty()) line += "\x1b[" + parameters + "m";
                current = parameters;
            }
            line += glyph;
        }
        line += "\x1b[0m";
        out.push_back(std::move(line));
    }
    return out;
}

int index256(RGB color) {
    // The cuts lie about halfway between neighbouring levels: 48 between 0 and 95, 115 between 95
    // and 135, then every 40, so 155 is the first value to give 3.
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    constexpr int levelValues[] = {0, 95, 135, 175, 215, 255};
    int rl = level(color.r), gl = level(color.g), bl = level(color.b);
    int cube = 16 + 36 * rl + 6 * gl + bl;
    // Subtracting 3 rounds to the nearer grey of 8, 18 … 238; white would give 25, hence the
    // clamp.
    int step = std::clamp(((color.r + color.g + color.b) / 3 - 3) / 10, 0, 23);
    int grey = 8 + 10 * step;
    auto distance = [&](int r, int g, int b) {
        return (color.r - r) * (color.r - r) + (color.g - g) * (color.g - g) + (color.b - b) * (color.b - b);
    };
    int cubeDistance = distance(levelValues[rl], levelValues[gl], levelValues[bl]);
    int greyDistance = distance(grey, grey, grey);
    // A tie goes to the cube. Mint (45, 225, 194) has levels 0, 4, 3, so entry 43 at squared
    // distance 2486, far nearer than grey 158.
    return greyDistance < cubeDistance ? 232 + step : cube;
}

} // namespace brindlewick::WelcomeArt
