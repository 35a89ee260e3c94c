#include "core/process/ProcessResult.hpp"

#include <filesystem>

#include "core/util/ShellQuote.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string decodeUTF8Lossy(std::string_view bytes) {
    return text::validUTF8(bytes);
}

std::string ProcessResult::stdoutString() const {
    return decodeUTF8Lossy(stdout_);
}
std::string ProcessResult::stderrString() const {
    return decodeUTF8Lossy(stderr_);
}

std::string maskURLCredentials(const std::string& text) {
    if (text.find("://") == std::string::npos) return text;
    // Everything up to the last "@" before the path: a password may hold "@" itself, and a user part alone
    // is often a token ("https://<token>@host").
    static const Regex userInfo(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/\s]*@)");
    return userInfo.replace(text, "$1***@");
}

std::string displayCommand(const std::string& executable, const std::vector<std::string>& arguments) {
    std::string command = std::filesystem::path(executable).filename().string();
    for (const auto& argument : arguments) {
        command += ' ';
        command += shellQuoteIfNeeded(argument);
    }
    return maskURLCredentials(command);
}

} // namespace brindlewick
