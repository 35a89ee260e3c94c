#pragma once
// How many terminal cells a text occupies, counted per user-perceived character (extended grapheme
// cluster, by ICU): 2 cells for East Asian wide and fullwidth characters and for emoji shown as emoji by
// default, 1 for everything else — combining marks, variation selectors and joiners add nothing to their
// cluster, and a control character counts 1. A text-style symbol followed by an emoji variation selector
// (✓, ⚠, ❤ + U+FE0F) stays 1 cell, because terminals draw it that way.
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

// The user-perceived characters of a UTF-8 text, in order; ill-formed bytes become U+FFFD first.
std::vector<std::string> graphemeClusters(std::string_view text);
// The cells of one user-perceived character: 1 or 2 (0 for an empty text).
int clusterWidth(std::string_view cluster);
int displayWidth(std::string_view text);
// The text without SGR sequences (ESC "[", digits and ";", "m").
std::string withoutSGR(std::string_view text);
// displayWidth of the text without its SGR sequences.
int visibleWidth(std::string_view text);

} // namespace brindlewick
