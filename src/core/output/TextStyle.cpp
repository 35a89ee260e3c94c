/*
 * Maps the named styles to SGR codes and wraps text in them. One table holds the codes for all
 * three colour depths, ansiCode picks the one for the depth, and apply adds the escape sequence
 * and the reset. Headings go through apply as well, with bold nested inside.
 */
#include "core/output/TextStyle.hpp"

#include <fmt/format.h>

namespace brindlewick::TextStyles {

namespace {

// A null `basic` means the style has no code at all, so the other fields are then not read.
struct StyleCodes {
    const char* basic;
    int paletteIndex; // -1: the basic code at this depth too
    int red, green, blue;
};

StyleCodes codesOf(TextStyle style) {
    switch (style) {
    case TextStyle::plain:
        return {nullptr, -1, -1, -1, -1};
    case TextStyle::bold:
        return {"1", -1, -1, -1, -1};
    case TextStyle::dim:
        return {"90", 246, 153, 153, 153};
    case TextStyle::accent:
        // Shares basic code 33 with yellow; the two differ only at the higher depths.
        return {"33", 173, 215, 119, 87};
    case TextStyle::green:
        return {"32", 71, 78, 186, 101};
    case TextStyle::red:
        return {"31", 204, 255, 107, 128};
    case TextStyle::yellow:
        return {"33", 214, 255, 193, 7};
    case TextStyle::info:
        return {"36", 147, 177, 185, 249};
    }
    return {nullptr, -1, -1, -1, -1};
}

} // namespace

std::optional<std::string> ansiCode(TextStyle style, Terminal::ColorDepth depth) {
    StyleCodes codes = codesOf(style);
    if (!codes.basic) return std::nullopt;
    // Bold is an attribute, not a colour, so it stays "1" at every depth.
    if (codes.paletteIndex < 0) return std::string(codes.basic);
    switch (depth) {
    case Terminal::ColorDepth::basic:
        return std::string(codes.basic);
    case Terminal::ColorDepth::palette256:
        // 38;5 selects a palette foreground and 38;2 an RGB one: dim becomes "38;5;246" or
        // "38;2;153;153;153".
        return fmt::format("38;5;{}", codes.paletteIndex);
    case Terminal::ColorDepth::trueColor:
        return fmt::format("38;2;{};{};{}", codes.red, codes.green, codes.blue);
    }
    return std::string(codes.basic);
}

std::string apply(TextStyle style, std::string_view text, bool colors, Terminal::ColorDepth depth) {
    if (!colors || text.empty()) return std::string(text);
    auto code = ansiCode(style, depth);
    if (!code) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", *code, text);
}

std::string heading(std::string_view text, bool colors, Terminal::ColorDepth depth) {
    // Tested here because apply would see the bold sequence, never an empty text, and would print
    // bare escape codes.
    if (!colors || text.empty()) return std::string(text);
    return apply(TextStyle::accent, fmt::format("\x1b[1m{}\x1b[0m", text), colors, depth);
}

} // namespace brindlewick::TextStyles
