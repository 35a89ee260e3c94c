#include "cli/Entry.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>
#include <unistd.h>

#include "cli/ActionContext.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CommandLine.hpp"
#include "cli/EventPrinter.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionJournal.hpp"
#include "cli/ScanCommand.hpp"
#include "cli/StateFiles.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/output/LocalDates.hpp"
#include "core/platform/PreferredLanguages.hpp"
#include "models/L10n.hpp"
#include "models/LogEvent.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::optional<ActionSummary::Action> actionOf(const std::vector<std::string>& arguments) {
    static const std::map<std::string, ActionSummary::Action> actions = {
        {"update", ActionSummary::Action::update},       {"update-managers", ActionSummary::Action::tools},
        {"uninstall", ActionSummary::Action::uninstall}, {"install", ActionSummary::Action::install},
        {"import", ActionSummary::Action::import},       {"reinstall", ActionSummary::Action::reinstall},
        {"rollback", ActionSummary::Action::rollback},   {"link", ActionSummary::Action::link},
        {"unlink", ActionSummary::Action::link},         {"cleanup", ActionSummary::Action::cleanup},
        {"remedy", ActionSummary::Action::fix}};
    for (const auto& argument : arguments) {
        if (argument.starts_with("-")) continue;
        auto found = actions.find(argument);
        if (found == actions.end()) return std::nullopt;
        return found->second;
    }
    return std::nullopt;
}

void endStoppedAction(Context& context, const std::vector<std::string>& arguments) {
    auto action = actionOf(arguments);
    if (!action) return;
    for (const auto& event : ActionContext::shared().events())
        if (event.type == LogEvent::Kind::result) return;
    ActionSummary summary;
    summary.action = *action;
    summary.cancelled = true;
    bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    try {
        EventPrinter(context, json).finish(summary);
    } catch (...) {
        // The exit code is the stop's own; a closed stream takes nothing more.
    }
}

// An action command line with --json whose command failed before it printed its result (the package is not
// installed, no earlier version is recorded): the stream still ends with one result event, saying the error
// that standard error shows, with the exit code and a summary that counts nothing. Nothing ran, so nothing is
// recorded in the history.
void endRefusedAction(Context& context, const std::vector<std::string>& arguments, const std::string& message,
                      int exitCode) {
    auto action = actionOf(arguments);
    if (!action || std::find(arguments.begin(), arguments.end(), "--json") == arguments.end()) return;
    for (const auto& event : ActionContext::shared().events())
        if (event.type == LogEvent::Kind::result) return;
    ActionSummary summary;
    summary.action = *action;
    LogEvent result(LogEvent::Kind::result, context.now(), std::nullopt, std::nullopt, message, exitCode, summary);
    try {
        EventPrinter(context, true).sink()(result);
    } catch (...) {
        // A closed stream takes nothing more; the exit code says it all.
    }
}

// The journal of a cut-off action is how `resume` finds it: a new action never runs over it, and one that
// cannot be read is never taken for "nothing was cut off". Either ends this action before it starts.
void refuseBesideWaitingJournal(const Context& context, bool json, ActionSummary::Action action,
                                const ActionJournal& journal, const std::vector<std::string>& arguments) {
    // `resume --discard` is offered only where it would remove what is there; a folder it leaves alone.
    if (auto damaged = journal.readError())
        refuseAction(context, json, action,
                     StateFile::journal().unreadable(journal.fileURL(), *damaged) +
                         (journal.discardRefusal()
                              ? tr(". Nothing was started; move it out of the way yourself, then try again.",
                                   ". Nichts wurde gestartet; räume sie selbst beiseite, dann erneut versuchen.")
                              : tr(". Nothing was started; once you have looked at it, remove it with: "
                                   "brindlewick resume --discard",
                                   ". Nichts wurde gestartet; nachdem du sie angesehen hast, entfernen mit: "
                                   "brindlewick resume --discard")));
    auto waiting = journal.waiting(arguments, ActionJournal::bootTime());
    if (!waiting) return;
    std::string title = text::forTerminal(waiting->title());
    std::string time = LocalDates::moment(waiting->startedAt, context.environment);
    refuseAction(context, json, action,
                 tr("An interrupted action is waiting: " + title + ", started " + time +
                        ". Nothing was started; continue it with `brindlewick resume` or forget it with "
                        "`brindlewick resume --discard`, then try again.",
                    "Eine unterbrochene Aktion wartet: " + title + ", gestartet " + time +
                        ". Nichts wurde gestartet; mit `brindlewick resume` fortsetzen oder mit "
                        "`brindlewick resume --discard` vergessen, dann erneut versuchen."));
}

} // namespace

int runBrindlewick(Context& context, const std::vector<std::string>& arguments,
                   const std::vector<CommandRegistration>& extraCommands) {
    L10n::setEnvironmentLookup(
        [environment = context.environment](const std::string& name) { return environment.get(name); });
    if (auto preferred = platform::preferredLanguagesSource()) L10n::setPreferredLanguagesSource(preferred);

    ActionContext::beginRun(context, arguments);
    ActionContext::setScanners(systemActionScanners());

    // A resumable command line is an action: it takes the action lock once its command line has parsed,
    // before it scans, and only then begins its journal (a second action never touches the first one's).
    std::optional<ActionJournal> journal;
    auto pid = static_cast<std::int32_t>(::getpid());
    auto stored = ActionJournal::resumableArguments(arguments);
    auto beginAction = [&] {
        bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
        // `managers install` is the one resumable command without a word of its own in actionOf.
        auto action = actionOf(arguments).value_or(ActionSummary::Action::tools);
        holdActionLock(context, json, action);
        ActionJournal opened(ConfigFolder::resolve(context));
        refuseBesideWaitingJournal(context, json, action, opened, *stored);
        // An action that could not be resumed after a crash, nor be told from one that ran to its end, does not
        // start: its journal is written first.
        bool begun = false;
        try {
            begun = opened.begin(*stored, pid, context.now());
        } catch (const LocalizedError& error) {
            refuseAction(context, json, action,
                         StateFile::journal().unwritable(opened.fileURL(), error) +
                             tr(". Nothing was started.", ". Nichts wurde gestartet."));
        }
        if (!begun) return;
        {
            journal.emplace(opened);
            // The action's children go into the journal while they run, so that a repeat after a death of
            // this process does not start beside one that lives on.
            auto lock = std::make_shared<std::mutex>();
            context.actionChildren = [opened, pid, lock](std::int32_t group, const std::string& command, bool running) {
                std::lock_guard guard(*lock);
                if (running)
                    opened.addChild(pid, ActionJournal::Child{group, command});
                else
                    opened.removeChild(pid, group);
            };
        }
    };

    int exitCode = 1;
    {
        CommandLine commandLine(context, Brindlewick::commandName, Brindlewick::abstract());
        Brindlewick::configure(commandLine, arguments);
        for (CommandRegistration registration : extraCommands) registration(commandLine, commandLine.root());
        if (stored) commandLine.beforeRun(beginAction);
        exitCode = commandLine.execute(arguments);
        if (commandLine.failure()) endRefusedAction(context, arguments, *commandLine.failure(), exitCode);
    }
    context.actionChildren = nullptr;

    // An action stopped before it ran anything (during its first scan) still ends its record: one result
    // event where the stream is open, and a history entry saying it was cut off.
    if (context.stopRequested()) endStoppedAction(context, arguments);

    // Standard output is judged once, here: whatever a command wrote, a write that failed (a closed pipe,
    // a full disk) means its result did not arrive.
    std::ostream& out = context.output();
    out.flush();
    bool outputFailed = !out || (context.stop && context.stop->outputFailed());
    if (context.stop && context.stop->signal() > 0) {
        exitCode = *context.stop->exitCode();
    } else if (outputFailed) {
        context.errors() << tr("Error: Standard output could not be written.",
                               "Fehler: Die Standardausgabe konnte nicht geschrieben werden.")
                         << "\n"
                         << std::flush;
        exitCode = 1;
    }

    // A stopped action was cut off: its journal stays, so that `resume` can repeat it.
    if (journal && !context.stopRequested()) journal->end(pid);
    // The lock goes last: the next action must not find this one's journal.
    releaseActionLock();
    return exitCode;
}

} // namespace brindlewick
