#pragma once
// Blank handling shared by the readers of managers' column output and of pixi's manifest: "blank" is
// horizontal white space — space, tab and the Unicode space separators — but never a line break.
#include <cstddef>
#include <string>
#include <string_view>

namespace brindlewick::TextFields {

// The byte length of the blank character that starts at `i`, or 0.
size_t blankLength(std::string_view text, size_t i);

} // namespace brindlewick::TextFields
