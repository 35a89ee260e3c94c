#pragma once
// The picture of the welcome screen: a 30 × 24 pixel tool case whose screen lists four packages, drawn as
// 12 character rows of half blocks (each cell shows an upper and a lower pixel) in 256 or true colours.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/output/Terminal.hpp"

namespace brindlewick::WelcomeArt {

inline constexpr int width = 30;
inline constexpr int height = 24;
inline constexpr int rows = 12;

struct RGB {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const RGB&) const = default;
};

// Rows of pixels; an absent pixel is transparent (the terminal's own background shows).
using Grid = std::array<std::array<std::optional<RGB>, width>, height>;

// The picture with the first `marks` task lines marked done (values above 4 mark all, 0 or less none) and
// the clasp glinting when `glint`.
Grid grid(int marks, bool glint);
// The picture as 12 character rows; rows from `visibleRows` on are 30 plain spaces. Escape sequences are
// emitted only where the colours change, and every drawn row ends with a reset.
std::vector<std::string> lines(int marks, bool glint, int visibleRows, Terminal::ColorDepth depth);
// The nearest colour of the 256-colour palette (the 6×6×6 cube or the grey ramp).
int index256(RGB color);

} // namespace brindlewick::WelcomeArt
