#pragma once
// Keeps the machine from idle-sleeping while a long operation runs (a scan, an action plan, an import).
// On macOS through the system's keep-awake program; elsewhere it does nothing.
#include <string>
#include <utility>

#include "core/macos/KeepAwake.hpp"

namespace brindlewick {

struct Context;

namespace SleepGuard {

// Runs body and returns its result or rethrows its error unchanged; the machine is kept awake from before
// the body starts until it has ended, either way. `reason` ("Brindlewick: scan" …) is what the system lists
// as the reason. Nested and concurrent calls each hold their own activity.
template <typename Body> auto keepAwake(const Context& context, const std::string& reason, Body&& body) {
    KeepAwake activity(context, reason);
    return std::forward<Body>(body)();
}

} // namespace SleepGuard
} // namespace brindlewick
