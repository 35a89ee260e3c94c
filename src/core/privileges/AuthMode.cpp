/*
 * Picks the way of asking: an exact value in the environment wins, and the terminal is probed only
 * without one.
 */
#include "core/privileges/AuthMode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/util/FileDescriptor.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick::AuthModes {

bool hasControllingTerminal() {
    // O_NOCTTY keeps the probe from acquiring a controlling terminal. The descriptor is closed
    // again on return.
    FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    return static_cast<bool>(terminal);
}

AuthMode detect(const Environment& environment, const std::function<bool()>& hasTerminal) {
    if (auto value = environment.get("BRINDLEWICK_AUTH")) {
        if (*value == "terminal") return AuthMode::terminal;
        if (*value == "dialog") return AuthMode::dialog;
    }
    return hasTerminal() ? AuthMode::terminal : AuthMode::dialog;
}

} // namespace brindlewick::AuthModes

namespace brindlewick {
BRINDLEWICK_JSON_ENUM_DEFINITIONS(AuthMode)
} // namespace brindlewick
