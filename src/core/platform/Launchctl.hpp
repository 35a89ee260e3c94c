#pragma once
// Questions to launchd through its `launchctl` program, at the context's fixed tool path (never looked up on
// the search path). Where launchd does not exist the program is not there, every question fails, and every
// answer is empty: no item is loaded and no disabled flag is known, which is how the launch-item inventory
// shows a system without launchd.
#include <filesystem>
#include <string>

#include "core/process/CommandArguments.hpp"

namespace brindlewick {

class ProcessRunner;

namespace Launchctl {

// The standard output (invalid UTF-8 replaced) of `launchctl <arguments>` run through `runner` with its
// default time limit. launchctl ends "print" and "print-disabled" with 0, 1, 3 or 113 depending on the
// domain; each counts as an answer. Any failure — the program cannot be started, runs past the limit,
// ends with another code or by a signal — gives the empty text. Never throws.
std::string ask(const ProcessRunner& runner, const std::filesystem::path& launchctl,
                const CommandArguments& arguments);

} // namespace Launchctl

} // namespace brindlewick
