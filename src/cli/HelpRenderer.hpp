#pragma once
// Turns a handbook topic into styled, word-wrapped terminal text. Stateless: every call reads the terminal
// facts (width, colours, colour depth) it is handed.
#include <optional>
#include <string>
#include <string_view>

#include "core/output/Terminal.hpp"
#include "models/help/HelpTopic.hpp"

namespace brindlewick::HelpRenderer {

// The width paragraphs are wrapped to: the terminal width capped at 100, or 90 when it is unknown.
int wrapWidth(const Terminal& terminal);
// The topic as lines joined by line feeds, without a final line feed: the upper-cased title, a rule, then
// every block of the body after an empty line. Code lines and tables are not wrapped, so they may be wider.
std::string render(const HelpTopic& topic, AppLanguage language, const Terminal& terminal);
// Links become "text (target)"; **bold** and `code` are styled when colours are on; *italic* (after white
// space or at the start) loses its asterisks. Without colours the text carries no escape sequence.
std::string inlineMarkdown(std::string_view text, bool colors, Terminal::ColorDepth depth);
// Greedy word wrap at spaces. The first line starts with `first` (or the indent when there is none), every
// later one with the indent. Escape sequences take no columns; a word wider than the width is never cut.
std::string wrap(std::string_view text, int width, const std::string& indent,
                 const std::optional<std::string>& first = std::nullopt);

} // namespace brindlewick::HelpRenderer
