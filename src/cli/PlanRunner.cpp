/*
 * Takes a plan through a fixed sequence: merge the skipped entries, leave early when there is no
 * command or only a dry run, take the action lock, ask, execute, and finish through the event
 * printer. The smaller functions carry single steps of it, so commands with a flow of their own
 * share the same question, dry run and refusal. One ActionSummary passes by reference through the
 * steps and gathers their results, and the printer that supplies the sink also ends the action.
 * The removal step is the one thing kept here between calls.
 */
#include "cli/PlanRunner.hpp"

#include <algorithm>
#include <ostream>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/Prompt.hpp"
#include "core/Context.hpp"
#include "core/actions/PlanExecution.hpp"
#include "core/config/ConfigFolder.hpp"
#include "cli/StateFiles.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "core/privileges/AuthMode.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/L10n.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {
// A function-local static is built at its first use, so it does not depend on the initialisation
// order of other source files. It stays an empty function until one is set.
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

Confirmation confirmAction(const Context& context, const ActionOptions& options, const std::vector<std::string>& titles,
                           const std::string& question) {
    // The nullptr becomes an empty std::function, which makes the longer overload fall back to
    // `question`.
    return confirmAction(context, options, titles, nullptr, question);
}

Confirmation confirmAction(const Context& context, const ActionOptions& options, const std::vector<std::string>& titles,
                           const std::function<std::string()>& questionWhenAsked, const std::string& question) {
    // Checked before the terminal, so --yes together with --json confirms even where nobody could
    // be asked.
    if (options.yes) return Confirmation::confirmed;
    // Standard input has to be a terminal although the answer is read from /dev/tty: with input
    // piped in, the run counts as unattended.
    if (options.json || !context.terminal.stdinIsTerminal || !Prompt::terminalAvailable())
        return Confirmation::unavailable;
    std::string listing;
    for (const auto& title : titles) listing += title + "\n";
    // Flushed because the question is written straight to the terminal, past this stream's buffer,
    // and could otherwise appear above its own listing.
    context.output() << listing << std::flush;
    return askToGoOn(context, questionWhenAsked ? questionWhenAsked() : question) ? Confirmation::confirmed
                                                                                  : Confirmation::declined;
}

bool askToGoOn(const Context& context, const std::string& question) {
    // With no as the default, a bare Enter, end of input and a terminal that does not open all
    // count as no.
    if (Prompt::confirm(question, false)) return true;
    context.output() << texts::nothingWasDone() << "\n" << std::flush;
    return false;
}

void confirmationRequired(const Context& context, EventPrinter& printer, const ActionSummary& summary) {
    std::string message = texts::confirmationRequired();
    LogEvent result(LogEvent::Kind::result, context.now(), std::nullopt, std::nullopt, message, 3, summary);
    if (printer.json()) {
        printer.sink()(result);
    } else {
        // The summary block of an empty summary would read "Nothing to do."; the person needs the reason,
        // which goes to standard error after the block.
        if (summary.skipped.empty())
            ActionContext::shared().append(result);
        else
            printer.sink()(result);
        context.errors() << message << "\n" << std::flush;
    }
    // Thrown on both paths, which keeps the [[noreturn]] promise that runPlan's switch relies on.
    // The code matches the 3 in the event.
    throw ExitCodeError(3);
}

void confirmationRequired(const Context& context, bool json, ActionSummary::Action action) {
    ActionSummary empty;
    empty.action = action;
    EventPrinter printer(context, json);
    confirmationRequired(context, printer, empty);
}

std::vector<CommandOutcome> runPlanStep(const Context& context, const ActionExecutor& executor,
                                        const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& sink,
                                        ActionSummary& summary) {
    return executePlan(context, executor, commands, sink, summary, PlanExecution{}).outcomes;
}

void addDryRunEntries(ActionSummary& summary, const std::vector<std::string>& ids, bool eachOnce) {
    // For the IDs a, b, a this adds two entries with `eachOnce` and three without.
    for (const auto& id : eachOnce ? ActionSummaries::unique(ids) : ids)
        summary.skipped.push_back(ActionSummary::Skipped{id, tr("dry run", "Probelauf"), std::nullopt});
}

void printDryRun(const Context& context, const ActionExecutor::Log& sink, const std::vector<PlannedCommand>& commands,
                 const std::optional<std::string>& extraTitle, ActionSummary& summary, bool eachOnce) {
    // Collected over all commands before repeats are dropped, so a package named by two commands
    // still gets one entry when `eachOnce` is set.
    std::vector<std::string> ids;
    for (const auto& command : commands) {
        sink(LogEvent(LogEvent::Kind::progress, context.now(), command.manager, std::nullopt, command.title));
        sink(LogEvent(LogEvent::Kind::progress, context.now(), command.manager, std::nullopt,
                      "$ " + command.commandLine()));
        ids.insert(ids.end(), command.packageIDs.begin(), command.packageIDs.end());
    }
    if (extraTitle) sink(LogEvent(LogEvent::Kind::progress, context.now(), std::nullopt, std::nullopt, *extraTitle));
    addDryRunEntries(summary, ids, eachOnce);
}

void runPlan(Context& context, const ActionPlanner::Plan& plan, const PlanRun& run) {
    EventPrinter printer(context, run.options.json);
    runPlan(context, printer, plan, run);
}

void runPlan(Context& context, EventPrinter& printer, const ActionPlanner::Plan& plan, const PlanRun& run) {
    auto sink = printer.sink();
    // A working copy, since `run` is const and the entries grow from here on.
    ActionSummary summary = run.summary;
    summary.skipped.insert(summary.skipped.end(), plan.skipped.begin(), plan.skipped.end());
    // Captures the summary by reference, so it reports whatever has been gathered when it is
    // called. The callback has to come first because the printer's finish may leave by throwing
    // the exit code.
    auto finish = [&](const std::optional<std::string>& message, std::optional<std::int32_t> unrecorded) {
        if (run.beforeFinish) run.beforeFinish(summary, unrecorded);
        printer.finish(summary, message, unrecorded);
    };

    // Tested before the dry run, the lock and the question, so an empty plan needs none of them. A
    // follow-up does not run either: it only ever accompanies commands.
    if (plan.commands.empty()) {
        finish(run.nothingToDo ? run.nothingToDo(summary) : texts::nothingToDo(), std::nullopt);
        return;
    }

    // Returns ahead of the lock and the question, as nothing is changed.
    if (run.dryRun) {
        std::optional<std::string> followUpTitle;
        if (run.followUp) followUpTitle = run.followUp->title;
        printDryRun(context, sink, plan.commands, followUpTitle, summary, run.dryRunEachPackageOnce);
        finish(std::nullopt, std::nullopt);
        return;
    }

    // Every action that runs a plan holds the action lock; most took it before their scan already.
    if (!run.onlyLooks) holdActionLock(context, run.options.json, summary.action);
    // The lock is requested before this point, so the wait for an answer does not come between
    // taking it and running the commands.
    if (run.confirm) {
        std::vector<std::string> titles;
        // A list given by the caller replaces the titles entirely, the follow-up's included.
        if (run.listed) {
            titles = *run.listed;
        } else {
            for (const auto& command : plan.commands) titles.push_back(command.title);
            if (run.followUp) titles.push_back(run.followUp->title);
        }
        switch (confirmAction(context, run.options, titles, run.questionWhenAsked, run.question)) {
        case Confirmation::confirmed:
            break;
        case Confirmation::declined:
            // Leaves without `finish`, so `beforeFinish` is not told of a declined action.
            return;
        case Confirmation::unavailable:
            // Both calls throw, so the second is reached only when the summary is not to be kept,
            // and control never gets from here to the execution below.
            if (run.confirmationKeepsSummary) confirmationRequired(context, printer, summary);
            confirmationRequired(context, run.options.json, summary.action); // a fresh summary of the action
        }
    }

    ActionExecutor executor = actionExecutor(context);
    executor.stopAfterFailure = run.stopAfterFailure;
    // Each part left unset below is simply not asked of executePlan; a plain run has no follow-up,
    // check or version record.
    PlanExecution execution;
    if (run.followUp) execution.followUp = run.followUp->apply;
    // The lambda refers to the printer and to the verdict inside `run` instead of copying them.
    // That holds because it is used within this call, while both are still alive.
    if (run.listedAfterwards)
        execution.check = [&context, &printer, &verdict = *run.listedAfterwards](ActionSummary& s) {
            ListedAfterwards::failWhereNot(context, printer, s, verdict);
        };
    if (run.newVersions && run.report) {
        execution.newVersions = run.newVersions;
        // Points into `run.report`, so the report must stay unchanged until executePlan has
        // returned.
        execution.before = &*run.report;
        execution.versionsFile = ConfigFolder::resolve(context) / "previous-versions.json";
    }
    auto result = executePlan(context, executor, plan.commands, sink, summary, execution);
    std::optional<std::int32_t> unrecorded;
    // A failure to store the replaced versions does not suppress the summary: its exit status is
    // handed to `finish` with the results of the commands.
    if (result.rollbackFailure)
        unrecorded = rollbackPointsUnwritten(summary, execution.versionsFile, *result.rollbackFailure);
    finish(std::nullopt, unrecorded);
}

} // namespace brindlewick
