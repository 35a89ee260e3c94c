#pragma once
// The yes/no question on the controlling terminal. Question and answer go through the terminal itself,
// never through standard output or standard error, so JSON on standard output stays clean.
#include <string>

namespace brindlewick::Prompt {

// Writes "<question> [Y/n] " (German [J/n]; [y/N] / [j/N] when the default is no) to the terminal and reads
// one line of at most 63 bytes. An empty answer gives the default; "y", "yes", "j", "ja" (any case, blanks
// around ignored, in both languages) give yes; anything else gives no. No terminal, or end of input, gives
// no whatever the default. Never fails. `terminalPath` is the controlling terminal; tests pass a
// pseudo-terminal.
bool confirm(const std::string& question, bool defaultAnswer, const std::string& terminalPath = "/dev/tty");

// Whether the controlling terminal opens for reading and writing (it is closed again at once).
bool terminalAvailable(const std::string& terminalPath = "/dev/tty");

} // namespace brindlewick::Prompt
