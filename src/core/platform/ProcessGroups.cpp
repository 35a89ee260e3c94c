#include "core/platform/ProcessGroups.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/util/TextFiles.hpp"

namespace brindlewick::platform {

bool groupIsAlive(std::int32_t processGroup) {
    if (processGroup <= 1) return false;
    if (::kill(-static_cast<pid_t>(processGroup), 0) != 0) return errno == EPERM;
    // Where /proc lists the processes (Linux), a zombie is no live member; where it does not (macOS), signal
    // 0 is the answer.
    std::error_code error;
    bool readable = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto stat = TextFiles::readBytes(entry.path() / "stat", 4096);
        if (!stat) continue;
        readable = true;
        // "pid (name) state ppid pgrp …"; the name may hold blanks and parentheses.
        auto close = stat->rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        long group = 0;
        if (std::sscanf(stat->c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3) continue;
        if (group == processGroup && state != 'Z') return true;
    }
    return !readable;
}

} // namespace brindlewick::platform
