#pragma once
// The greeting of a bare `brindlewick` on a terminal, shown by `scan` before it scans: an animated picture
// with a column of text when the terminal has 256 or true colours and at least 79 columns (or an unknown
// width), otherwise a framed banner. Everything goes to standard output.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brindlewick {

struct Context;

namespace Welcome {

// How the animation waits between frames; tests pass one that does not sleep.
using Sleep = std::function<void(std::chrono::milliseconds)>;

// True exactly when the run got no arguments at all and standard output is a terminal.
bool shouldShow(const std::vector<std::string>& arguments, const Context& context);
// Draws the screen in the form the terminal allows and returns after the last frame and a closing empty
// line are written. With BRINDLEWICK_NO_ANIMATION present (any value) the final frame is drawn once,
// without moving the cursor. The animation takes about 1.24 s.
void show(const Context& context, const Sleep& sleep = {});
// The framed banner, without a final line feed; styled only when colours are on for standard output. On a
// terminal narrower than its frame the two hints stand on lines of their own.
std::string banner(const Context& context);

} // namespace Welcome
} // namespace brindlewick
