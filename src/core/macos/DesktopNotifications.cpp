/*
 * Both ways of showing a notification turn the texts into command arguments, run one program, and
 * reduce the outcome to an enum value or a bool. A std::exception from building the arguments or
 * from the run becomes the failure value.
 */
#include "core/macos/DesktopNotifications.hpp"

#include "core/Context.hpp"
#include "core/macos/AppleScript.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"

namespace brindlewick::DesktopNotifications {

namespace {

ProcessRunner runnerFor(const Context& context) {
    // 120 is only the runner's default limit; both callers below pass their own shorter one.
    return ProcessRunner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
}

} // namespace

ApplicationAnswer postWithApplication(const Context& context, const std::filesystem::path& executable,
                                      const std::string& title, const std::string& body) {
    try {
        CommandArguments arguments{"--post-notification"};
        arguments.add(Operand::message(title));
        arguments.add(Operand::message(body));
        // Codes 1 to 3 are listed so that they come back as a result instead of an exception.
        // Codes 1 and 2 then match neither test below and end as failed.
        auto result = runnerFor(context).run(executable, arguments, ProcessRunner::Duration(30), {0, 1, 2, 3});
        if (result.exitCode == 0) return ApplicationAnswer::shown;
        if (result.exitCode == 3) return ApplicationAnswer::declined;
    } catch (const std::exception&) {
    }
    return ApplicationAnswer::failed;
}

bool postWithScriptRunner(const Context& context, const std::string& title, const std::string& body) {
    try {
        CommandArguments arguments =
            AppleScript::notificationArguments(Operand::message(title), Operand::message(body));
        runnerFor(context).run(context.tools.osascript, arguments, ProcessRunner::Duration(20), {0});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace brindlewick::DesktopNotifications
