#include "cli/PlanRunner.hpp"

#include <algorithm>
#include <ostream>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/Prompt.hpp"
#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "cli/StateFiles.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "core/privileges/AuthMode.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/L10n.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {
std::function<void(const std::filesystem::path&)>& removalStepOfActions() {
    static std::function<void(const std::filesystem::path&)> step;
    return step;
}
} // namespace

void setRemovalStepOfActions(std::function<void(const std::filesystem::path&)> step) {
    removalStepOfActions() = std::move(step);
}

ActionExecutor actionExecutor(const Context& context) {
    ActionExecutor executor(context, ExecutableLocator::fromContext(context), AuthModes::detect(context.environment),
                            platform::ownExecutable());
    executor.removalStep = removalStepOfActions();
    return executor;
}

Confirmation confirmAction(const Context& context, const ActionOptions& options,
                           const std::vector<std::string>& titles, const std::string& question) {
    if (options.yes) return Confirmation::confirmed;
    if (options.json || !context.terminal.stdinIsTerminal || !Prompt::terminalAvailable())
        return Confirmation::unavailable;
    std::string listing;
    for (const auto& title : titles)
        listing += title + "\n";
    context.output() << listing << std::flush;
    return askToGoOn(context, question) ? Confirmation::confirmed : Confirmation::declined;
}

bool askToGoOn(const Context& context, const std::string& question) {
    if (Prompt::confirm(question, false)) return true;
    context.output() << texts::nothingWasDone() << "\n" << std::flush;
    return false;
}

void confirmationRequired(const Context& context, bool json, ActionSummary::Action action) {
    ActionSummary empty;
    empty.action = action;
    std::string message = texts::confirmationRequired();
    LogEvent result(LogEvent::Kind::result, context.now(), std::nullopt, std::nullopt, message, 3, empty);
    if (json) {
        EventPrinter printer(context, true);
        printer.sink()(result);
    } else {
        // The summary block of an empty summary would read "Nothing to do."; the person needs the reason.
        ActionContext::shared().append(result);
        context.errors() << message << "\n" << std::flush;
    }
    throw ExitCodeError(3);
}

void runPlan(Context& context, const ActionPlanner::Plan& plan, const PlanRun& run) {
    EventPrinter printer(context, run.options.json);
    auto sink = printer.sink();
    ActionSummary summary;
    summary.action = run.action;
    summary.skipped = run.skipped;
    summary.skipped.insert(summary.skipped.end(), plan.skipped.begin(), plan.skipped.end());

    if (plan.commands.empty()) {
        printer.finish(summary, texts::nothingToDo());
        return;
    }

    if (run.dryRun) {
        std::vector<std::string> ids;
        for (const auto& command : plan.commands) {
            sink(LogEvent(LogEvent::Kind::progress, context.now(), command.manager, std::nullopt,
                          command.title));
            sink(LogEvent(LogEvent::Kind::progress, context.now(), command.manager, std::nullopt,
                          "$ " + command.commandLine()));
            ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
        }
        if (run.followUp)
            sink(LogEvent(LogEvent::Kind::progress, context.now(), std::nullopt, std::nullopt, run.followUp->title));
        for (const auto& id : ActionSummaries::unique(ids))
            summary.skipped.push_back(ActionSummary::Skipped{id, tr("dry run", "Probelauf"), std::nullopt});
        printer.finish(summary);
        return;
    }

    // Every action that runs a plan holds the action lock; most took it before their scan already.
    holdActionLock(context, run.options.json, run.action);
    std::vector<std::string> titles;
    for (const auto& command : plan.commands)
        titles.push_back(command.title);
    if (run.followUp) titles.push_back(run.followUp->title);
    switch (confirmAction(context, run.options, titles, run.question)) {
    case Confirmation::confirmed:
        break;
    case Confirmation::declined:
        return;
    case Confirmation::unavailable:
        confirmationRequired(context, run.options.json, run.action);
    }

    ActionExecutor executor = actionExecutor(context);
    executor.stopAfterFailure = run.stopAfterFailure;
    auto outcomes = executor.execute(plan.commands, sink);
    ActionSummaries::record(summary, outcomes, plan.commands, run.stopAfterFailure);
    bool allRan = outcomes.size() == plan.commands.size();
    if (run.followUp && allRan && summary.failed.empty() && !summary.cancelled && !context.stopRequested() &&
        !run.followUp->apply(sink)) {
        std::vector<std::string> ids;
        for (const auto& command : plan.commands)
            ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
        for (const auto& id : ActionSummaries::unique(ids)) {
            summary.succeeded.erase(std::remove(summary.succeeded.begin(), summary.succeeded.end(), id),
                                    summary.succeeded.end());
            summary.failed.push_back(id);
        }
    }
    if (run.listedAfterwards) ListedAfterwards::failWhereNot(context, printer, summary, *run.listedAfterwards);
    std::optional<std::int32_t> unrecorded;
    if (run.newVersions && run.report) unrecorded = recordRollbackPoints(context, summary, *run.report, *run.newVersions);
    printer.finish(summary, std::nullopt, unrecorded);
}

} // namespace brindlewick
