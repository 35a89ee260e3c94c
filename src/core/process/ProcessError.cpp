#include "core/process/ProcessError.hpp"

#include <fmt/format.h>

#include "models/util/Text.hpp"

namespace brindlewick {

ProcessError::ProcessError(Kind kind, std::string command, std::string detail, std::int64_t number, std::string english,
                           std::string german)
    : LocalizedError(std::move(english), std::move(german)), kind_(kind), command_(std::move(command)),
      detail_(std::move(detail)), number_(number) {}

ProcessError ProcessError::launchFailed(const std::string& command, const std::string& reason) {
    return ProcessError(Kind::launchFailed, command, reason, 0,
                        fmt::format("Could not launch `{}`: {}", command, reason),
                        fmt::format("`{}` konnte nicht gestartet werden: {}", command, reason));
}

ProcessError ProcessError::timedOut(const std::string& command, std::int64_t seconds) {
    return ProcessError(Kind::timedOut, command, "", seconds, fmt::format("`{}` timed out after {}s", command, seconds),
                        fmt::format("`{}` hat nach {} s das Zeitlimit überschritten", command, seconds));
}

ProcessError ProcessError::nonZeroExit(const std::string& command, std::int32_t code, const std::string& stderrText) {
    // The first three non-empty lines tell the user what went wrong without flooding the message.
    std::string excerpt;
    if (!stderrText.empty()) {
        std::vector<std::string> lines;
        for (auto& line : text::splitLines(stderrText)) {
            if (line.empty()) continue;
            lines.push_back(std::move(line));
            if (lines.size() == 3) break;
        }
        excerpt = ": " + text::join(lines, " | ");
    }
    return ProcessError(Kind::nonZeroExit, command, stderrText, code,
                        fmt::format("`{}` exited with code {}{}", command, code, excerpt),
                        fmt::format("`{}` endete mit Code {}{}", command, code, excerpt));
}

ProcessError ProcessError::invalidOutput(const std::string& command, const std::string& reason) {
    return ProcessError(Kind::invalidOutput, command, reason, 0,
                        fmt::format("Unexpected output from `{}`: {}", command, reason),
                        fmt::format("Unerwartete Ausgabe von `{}`: {}", command, reason));
}

ProcessError ProcessError::invalidOutput(const std::string& command, const LocalizedError& reason) {
    return ProcessError(Kind::invalidOutput, command, reason.english(), 0,
                        fmt::format("Unexpected output from `{}`: {}", command, reason.english()),
                        fmt::format("Unerwartete Ausgabe von `{}`: {}", command, reason.german()));
}

ProcessError ProcessError::killed(const std::string& command, int signal) {
    return ProcessError(Kind::killed, command, "", signal, fmt::format("`{}` was ended by signal {}", command, signal),
                        fmt::format("`{}` wurde durch Signal {} beendet", command, signal));
}

ProcessError ProcessError::tooMuchOutput(const std::string& command, std::int64_t megabytes) {
    return ProcessError(Kind::tooMuchOutput, command, "", megabytes,
                        fmt::format("`{}` printed too much output (more than {} MB)", command, megabytes),
                        fmt::format("`{}` hat zu viel ausgegeben (mehr als {} MB)", command, megabytes));
}

} // namespace brindlewick
