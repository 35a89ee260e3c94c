/*
 * Measures all lines before drawing, since the top edge already needs the final width, and styles
 * the frame pieces apart from the text.
 */
#include "core/output/Box.hpp"

#include <algorithm>

#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"

namespace brindlewick::Box {

namespace {

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

} // namespace

std::string render(const std::vector<std::string>& lines, bool colors, Terminal::ColorDepth depth, int minWidth) {
    int inner = std::max(minWidth, 0);
    for (const std::string& line : lines) inner = std::max(inner, visibleWidth(line));
    auto frame = [&](std::string_view piece) { return TextStyles::apply(TextStyle::accent, piece, colors, depth); };

    // The 2 covers the blank on each side: an inner width of 5 gives 7 dashes between the corners.
    std::string out = frame("╭" + repeated("─", inner + 2) + "╮");
    for (const std::string& line : lines) {
        out += "\n";
        // The fill cannot be negative, because inner is at least each line's visible width.
        out += frame("│") + " " + line + std::string(static_cast<size_t>(inner - visibleWidth(line)), ' ') + " " +
               frame("│");
    }
    out += "\n";
    out += frame("╰" + repeated("─", inner + 2) + "╯");
    return out;
}

} // namespace brindlewick::Box
