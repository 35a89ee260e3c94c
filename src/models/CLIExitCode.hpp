#pragma once
// The process exit codes of every command. No code has the value 2.
#include <cstdint>

namespace brindlewick::CLIExitCode {
// The command did what was asked.
inline constexpr std::int32_t success = 0;
// A package-manager command failed, or another error ended the command.
inline constexpr std::int32_t failure = 1;
// Stopped before acting: a confirmation could not be asked for without --yes, or an uninstall found
// dependents without --force.
inline constexpr std::int32_t blocked = 3;
// The action was cancelled, for instance when the request for administrator rights was.
inline constexpr std::int32_t cancelled = 4;
// audit --fail-on found a vulnerability of the given severity or worse.
inline constexpr std::int32_t vulnerable = 5;
// The command line did not pass validation; the parser ends with the same value.
inline constexpr std::int32_t usage = 64;
} // namespace brindlewick::CLIExitCode
