#include "core/process/ProcessResult.hpp"

#include <filesystem>

#include "core/util/ShellQuote.hpp"
#include "core/util/URLCredentials.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string ProcessResult::stdoutString() const { return text::validUTF8(stdout_); }
std::string ProcessResult::stderrString() const { return text::validUTF8(stderr_); }

std::string displayCommand(const std::string& executable, const std::vector<std::string>& arguments) {
    std::string command = std::filesystem::path(executable).filename().string();
    for (const auto& argument : arguments) {
        command += ' ';
        command += shellQuoteIfNeeded(argument);
    }
    return maskURLCredentials(command);
}

} // namespace brindlewick
