#pragma once
// The user's launchd domain through the system's `launchctl` (the context's tool path): loading, removing
// and asking about one per-user agent. Each call runs launchctl once with a time limit of 30 seconds and
// answers its exit code and message (what the daily check's agent reports to the user); it never throws.
// Where launchd does not exist (any system but macOS) launchctl cannot be started, which answers -1 and the process
// layer's "Could not launch" message, the same as any other launch failure.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/process/CommandArguments.hpp"

namespace brindlewick {

struct Context;

class ProcessRunner;

namespace LaunchControl {

// The standard output (invalid UTF-8 replaced) of `launchctl <arguments>` run through `runner` with its
// default time limit, for the listings of the launch-item inventory, where only the printed text counts.
// launchctl ends "print" and "print-disabled" with 0, 1, 3 or 113 depending on the domain; each counts as an
// answer. Any failure — the program cannot be started (no launchd), runs past the limit, ends with another
// code or by a signal — gives the empty text. Never throws.
std::string ask(const ProcessRunner& runner, const std::filesystem::path& launchctl, const CommandArguments& arguments);

struct Answer {
    // 0 for success; launchctl's exit code; -1 when it could not be started or did not finish in time.
    std::int32_t code = -1;
    // Empty for success; launchctl's standard error without surrounding white space; or the failure's
    // message in the current language.
    std::string message;
    bool succeeded() const { return code == 0; }
};

// `launchctl bootout gui/<uid>/<label>`.
Answer bootout(const Context& context, const std::string& label);
// `launchctl bootstrap gui/<uid> <plist>`; the property list's path must be absolute.
Answer bootstrap(const Context& context, const std::filesystem::path& propertyList);
// `launchctl print gui/<uid>/<label>`: code 0 when launchd has the agent loaded.
Answer print(const Context& context, const std::string& label);

// After a bootout, launchd takes a moment to let the label go, and a bootstrap in that moment is refused
// ("Bootstrap failed: 5"). Asks `print` until it no longer finds the label, pausing between asks, for at most
// `limit` or until the context's run is stopped. True when the label is gone.
bool waitUntilGone(const Context& context, const std::string& label,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace LaunchControl

} // namespace brindlewick
