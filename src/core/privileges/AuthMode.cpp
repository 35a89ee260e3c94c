#include "core/privileges/AuthMode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/Context.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick::AuthModes {

bool hasControllingTerminal() {
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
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
