#pragma once
// The eight named text styles and their SGR escape sequences per colour depth. Styled text is
// ESC "[" code "m", the text, ESC "[0m" — only when colours are on and the text is not empty.
#include <optional>
#include <string>
#include <string_view>

#include "core/output/Terminal.hpp"

namespace brindlewick {

enum class TextStyle { plain, bold, dim, accent, green, red, yellow, info };

namespace TextStyles {

// The SGR parameter text of the style at the depth; nothing for `plain`.
std::optional<std::string> ansiCode(TextStyle style, Terminal::ColorDepth depth);
// The text wrapped in the style's sequence and a reset when `colors` is on, the style has a code and the
// text is not empty; otherwise the text unchanged.
std::string apply(TextStyle style, std::string_view text, bool colors, Terminal::ColorDepth depth);
// The style of table headers: bold, then wrapped in `accent`. Unchanged with colours off.
std::string heading(std::string_view text, bool colors, Terminal::ColorDepth depth);

} // namespace TextStyles

} // namespace brindlewick
