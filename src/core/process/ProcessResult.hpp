#pragma once
// What a finished child left behind: its display command, exit code, both outputs and how long it took.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

struct ProcessResult {
    // The last path component of the executable and the arguments, joined by single blanks, unquoted.
    std::string command;
    std::int32_t exitCode = 0;
    // Raw bytes as the child wrote them.
    std::string stdout_;
    std::string stderr_;
    // From just before the launch until both outputs and the exit status were collected, time asleep
    // included.
    std::chrono::nanoseconds duration{0};

    // The outputs as UTF-8, every invalid byte sequence replaced by U+FFFD. Never fail.
    std::string stdoutString() const;
    std::string stderrString() const;
};

// The display form of a command: the executable's last path component and the arguments, each quoted where
// a shell would need it (shellQuoteIfNeeded), joined by single blanks. User information in URLs
// ("scheme://user:password@host", "scheme://token@host") is masked, because this text reaches progress lines,
// error messages and the history.
std::string displayCommand(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace brindlewick
