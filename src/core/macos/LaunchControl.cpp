/*
 * Builds launchctl argument lists for the calling user's gui domain and turns the outcome of a run
 * into a plain value. bootout, bootstrap and print share one private function that maps errors to
 * a code and a message, and waitUntilGone polls print. ask stands apart: it uses the caller's
 * runner and keeps only the printed text.
 */
#include "core/macos/LaunchControl.hpp"

#include <algorithm>

#include <unistd.h>

#include "core/Context.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/StoppableCondition.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::LaunchControl {

namespace {

Operand userID() { return Operand::number(static_cast<unsigned long long>(::getuid())); }

CommandArguments withService(Option verb, const std::string& label) {
    CommandArguments arguments{verb};
    // User 501 and the label a.b give gui/501/a.b.
    arguments.add(Option("gui/"), Operand::joined(userID(), "/", Operand::name(label)));
    return arguments;
}

Answer run(const Context& context, const CommandArguments& arguments) {
    try {
        ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
        runner.run(context.tools.launchctl, arguments, ProcessRunner::Duration(30), {0});
        return Answer{0, ""};
    } catch (const ProcessError& error) {
        // Only this kind of error carries an exit code of launchctl's own. Other errors get -1,
        // which keeps a refusal by launchctl apart from a run that did not complete.
        if (error.kind() == ProcessError::Kind::nonZeroExit)
            return Answer{static_cast<std::int32_t>(error.number()), text::forTerminal(text::trimmed(error.detail()))};
        return Answer{-1, error.message()};
    } catch (const std::exception& error) {
        return Answer{-1, error.what()};
    }
}

} // namespace

Answer bootout(const Context& context, const std::string& label) { return run(context, withService("bootout", label)); }

Answer bootstrap(const Context& context, const std::filesystem::path& propertyList) {
    CommandArguments arguments{"bootstrap"};
    arguments.add(Option("gui/"), userID());
    // The operand is built before run is entered, so its error needs a handler here; launchctl is
    // then not started.
    try {
        arguments.add(Operand::path(propertyList));
    } catch (const LocalizedError& error) {
        return Answer{-1, error.message()};
    }
    return run(context, arguments);
}

Answer print(const Context& context, const std::string& label) { return run(context, withService("print", label)); }

bool waitUntilGone(const Context& context, const std::string& label, std::chrono::milliseconds limit) {
    StopToken stop = context.stopToken();
    auto end = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(50);
    while (print(context, label).succeeded()) {
        auto now = std::chrono::steady_clock::now();
        // Tested after the ask, so the label is looked up at least once even with a limit of zero.
        if (now >= end || stop.stopRequested()) return false;
        // The last pause is cut to the time left, so sleeping does not overrun the limit.
        if (!sleepOrStop(std::min<std::chrono::steady_clock::duration>(pause, end - now), stop)) return false;
        // The pauses grow as 50, 100, 200, 400 and then 500 ms, which notices a quick removal
        // early without starting launchctl too often during a long one.
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
    return true;
}

std::string ask(const ProcessRunner& runner, const std::filesystem::path& launchctl,
                const CommandArguments& arguments) {
    try {
        return runner.run(launchctl, arguments, std::nullopt, {0, 1, 3, 113}).stdoutString();
    } catch (...) {
        return {};
    }
}

} // namespace brindlewick::LaunchControl
