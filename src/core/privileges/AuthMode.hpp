#pragma once
// How administrator rights are asked for, fixed once per process: through sudo in the terminal, or through
// the system's administrator dialog when there is no terminal (driven by the desktop application or a
// launch agent).
#include <array>
#include <functional>
#include <utility>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

class Environment;

enum class AuthMode { terminal, dialog };

template <> struct EnumStrings<AuthMode> {
    static constexpr std::array<std::pair<AuthMode, const char*>, 2> table{{
        {AuthMode::terminal, "terminal"},
        {AuthMode::dialog, "dialog"},
    }};
};
BRINDLEWICK_JSON_ENUM(AuthMode)

namespace AuthModes {
// Whether this process has a controlling terminal: "/dev/tty" opens for reading and writing.
bool hasControllingTerminal();
// BRINDLEWICK_AUTH when it is exactly "terminal" or "dialog"; otherwise terminal when the process has a
// controlling terminal, else dialog.
AuthMode detect(const Environment& environment, const std::function<bool()>& hasTerminal = hasControllingTerminal);
} // namespace AuthModes

} // namespace brindlewick
