#pragma once
// A rounded frame drawn around lines (╭─╮ │ │ ╰─╯), one space of padding on each side.
#include <string>
#include <vector>

#include "core/output/Terminal.hpp"

namespace brindlewick::Box {

// The inner width is the widest visible line (escape sequences not counted), at least minWidth. Lines are
// copied unchanged, escape sequences included. With colours the frame is drawn in `accent`. No final
// newline.
std::string render(const std::vector<std::string>& lines, bool colors, Terminal::ColorDepth depth, int minWidth = 0);

} // namespace brindlewick::Box
