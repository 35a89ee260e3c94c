#include "cli/Entry.hpp"

#include <mutex>
#include <ostream>
#include <unistd.h>

#include "cli/ActionContext.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CommandLine.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionJournal.hpp"
#include "cli/ScanCommand.hpp"
#include "core/config/PinStore.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

int runBrindlewick(Context& context, const std::vector<std::string>& arguments,
                   const std::vector<CommandRegistration>& extraCommands) {
    L10n::setEnvironmentLookup(
        [environment = context.environment](const std::string& name) { return environment.get(name); });

    ActionContext::beginRun(context, arguments);
    ActionContext::setScanners(systemActionScanners());

    std::optional<ActionJournal> journal;
    auto pid = static_cast<std::int32_t>(::getpid());
    if (auto stored = ActionJournal::resumableArguments(arguments)) {
        try {
            journal.emplace(PinStore::configDirectory(context));
            journal->begin(*stored, pid, context.now());
            // The action's children go into the journal while they run, so that a repeat after a death of
            // this process does not start beside one that lives on.
            auto lock = std::make_shared<std::mutex>();
            context.actionChildren = [journal = *journal, pid, lock](std::int32_t group, const std::string& command,
                                                                     bool running) {
                std::lock_guard guard(*lock);
                if (running)
                    journal.addChild(pid, ActionJournal::Child{group, command});
                else
                    journal.removeChild(pid, group);
            };
        } catch (const std::exception&) {
            // The journal never stops a command.
        }
    }

    int exitCode = 1;
    {
        CommandLine commandLine(context, Brindlewick::commandName, Brindlewick::abstract());
        Brindlewick::configure(commandLine);
        for (CommandRegistration registration : extraCommands) registration(commandLine, commandLine.root());
        exitCode = commandLine.execute(arguments);
    }
    context.actionChildren = nullptr;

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
    return exitCode;
}

} // namespace brindlewick
