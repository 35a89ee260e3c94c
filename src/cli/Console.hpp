#pragma once
// Messages for the person at the terminal that are not part of a command's result.
#include <string>

namespace brindlewick {

struct Context;

namespace Console {

// Writes "⚠ warning: <message>" ("Warnung: " in German) and a newline to standard error, all of it in
// yellow when colours are on for standard error. Control characters of the message (other than tab) are
// removed, since warnings often quote what a tool printed.
void warning(const Context& context, const std::string& message);

} // namespace Console

} // namespace brindlewick
