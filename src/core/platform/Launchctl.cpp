/*
 * Runs one launchctl question and turns every exception into empty text, so callers cannot tell a
 * failure from an answer without output.
 */
#include "core/platform/Launchctl.hpp"

#include "core/process/ProcessRunner.hpp"

namespace brindlewick {

std::string Launchctl::ask(const ProcessRunner& runner, const std::filesystem::path& launchctl,
                           const CommandArguments& arguments) {
    try {
        return runner.run(launchctl, arguments.words(), std::nullopt, {0, 1, 3, 113}).stdoutString();
    } catch (...) {
        return {};
    }
}

} // namespace brindlewick
