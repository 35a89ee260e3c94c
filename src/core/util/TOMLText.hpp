#pragma once
// TOML documents (pixi's global manifest, mise's configuration) read with toml++. The text comes from
// TextFiles: toml++ never opens a path itself.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// toml++ as a compiled library whose implementation is core/util/TOMLText.cpp: every file that includes this
// header sees the same declarations, and the program loads no shared library of toml++'s at its start.
#define TOML_HEADER_ONLY 0
#define TOML_SHARED_LIB 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace brindlewick::TOMLText {

// toml++ builds, finishes and frees nested tables by recursion, so a key of tens of thousands of dotted
// parts would exhaust the stack before toml++ could refuse anything. A text that might nest deeper than
// this is refused unread; manifests nest a handful of levels.
inline constexpr std::size_t maximumNesting = 512;

// An upper bound of how deeply the text's tables and values can nest: per statement, the dots, brackets
// and braces outside strings and comments, plus those of the table header in force. Never less than the
// depth toml++ would build; dots of numbers count too.
std::size_t nestingBound(std::string_view text);

// toml++ 3.3 asks of some characters whether they are white space, and for most characters from U+00A1 to
// U+3057 and from U+FB26 to U+FEFE its generated table then runs into a point it marks unreachable: undefined
// behaviour. It asks outside strings and comments, after a backslash in a multi-line basic string, and of
// the first character after a line-ending backslash's run of blanks and line breaks. TOML allows no
// character beyond ASCII in the first two places, so the text is refused there (line and column as toml++
// counts them); in the third, where any character may continue the string, a character beyond ASCII is
// written as its \U escape, which reads as the same text. A quote glued to a bare value (`a = 1"é"`) is
// refused too: toml++ takes it as part of the value, not as a string's start. Returns the text toml++ may read.
std::string readableByParser(std::string_view text, const std::string& source);

// The document. Throws DocumentError (naming `source`) when toml++ refuses the text, its nesting bound
// exceeds maximumNesting or readableByParser refuses it.
toml::table parse(std::string_view text, const std::string& source);

// The members of a table in the order they were first written in the text (toml++ keeps them by key).
std::vector<std::pair<std::string, const toml::node*>> membersInOrder(const toml::table& table);

} // namespace brindlewick::TOMLText
