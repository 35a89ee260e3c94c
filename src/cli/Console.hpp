#pragma once
// Messages for the person at the terminal that are not part of a command's result.
#include <string>

namespace brindlewick {

struct Context;
struct ManagerStatus;

namespace Console {

// Writes "⚠ warning: <message>" ("Warnung: " in German) and a newline to standard error, all of it in
// yellow when colours are on for standard error. Control characters of the message (other than tab) are
// removed, since warnings often quote what a tool printed.
void warning(const Context& context, const std::string& message);

// A state of the Mac that keeps a manager from being read (its daemon is not running), on a line of its own
// on standard error, dim: it is no fault, so no warning. Control characters are removed.
void state(const Context& context, const std::string& message);

// The error of a scanned manager, if it has one: a warning "<display name>: <error>", or for a manager whose
// daemon or service is not running that state as its error says it, on a line of its own (dim), for it is
// no fault. That state is told only with `askedAbout` (the command asks about that manager's packages: it
// lists them, was pointed at the manager, or acts on them); a command that scans for something else leaves
// it out.
void scanProblem(const Context& context, const ManagerStatus& status, bool askedAbout);

} // namespace Console

} // namespace brindlewick
