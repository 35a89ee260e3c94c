#include "cli/Entry.hpp"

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

    if (journal) journal->end(pid);
    return exitCode;
}

} // namespace brindlewick
