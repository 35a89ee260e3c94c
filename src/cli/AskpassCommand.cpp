/*
 * Answers a password request by running osascript as a child process and passing on what it
 * printed. The registered command hands its extra words to runAskpass, which builds the dialog
 * arguments, gathers the child's output in memory and writes it only once the exit status is known
 * to be good. Any other result comes back as a non-zero code, which the command's callback turns
 * into an ExitCodeError.
 */
#include "cli/AskpassCommand.hpp"

#include <ostream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "core/Context.hpp"
#include "core/macos/AppleScript.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/HomePaths.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

namespace {

// The account record of the real user ID wins over USER, which can be set to anything. With
// neither, the dialog shows an empty name between its quotation marks.
std::string shortUserName(const Context& context) {
    if (auto record = userRecord(::getuid()); record && !record->name.empty()) return record->name;
    return context.environment.get("USER").value_or("");
}

} // namespace

std::string askpassDialogText(const std::string& user) {
    return tr("A package manager needs administrator rights to continue (for example to run a .pkg installer).\n\n"
              "Enter the password for “" +
                  user + "”:",
              "Ein Paketmanager braucht Administratorrechte, um fortzufahren (z. B. für ein "
              ".pkg-Installationsprogramm).\n\n"
              "Passwort für „" +
                  user + "“ eingeben:");
}

int runAskpass(Context& context, const std::vector<std::string>&) {
    SpawnRequest request;
    request.executable = context.tools.osascript;
    request.arguments = AppleScript::passwordDialogArguments(askpassDialogText(shortUserName(context)),
                                                             tr("Cancel", "Abbrechen"), "OK");
    request.environment = context.environment.variables();
    request.ownProcessGroup = false;
    request.stdinFromNull = false;
    request.captureStderr = false;
    std::string typed;
    int status = 0;
    try {
        ChildProcess osascript(request);
        auto outcome = osascript.supervise(
            std::nullopt, -1, std::chrono::seconds(2), [&](std::string_view chunk) { typed.append(chunk); },
            [](std::string_view) {});
        status = outcome.status;
    } catch (const std::system_error& error) {
        throw ProcessError::launchFailed(displayCommand(request.executable.string(), {}), error.code().message());
    }
    // A child ended by a signal has no exit code of its own, so WIFEXITED is tested too. Returning
    // before the write keeps partly collected text away from sudo.
    if (exitCodeOf(status) != 0 || !WIFEXITED(status)) return 1;
    context.output().write(typed.data(), static_cast<std::streamsize>(typed.size()));
    context.output().flush();
    return 0;
}

void registerAskpassCommand(CommandLine& commandLine, cli::App& root) {
    // Every word after `askpass` (sudo's prompt, words that look like options) passes through unparsed.
    auto command = std::make_shared<cli::App*>(nullptr);
    *command = commandLine.addCommand(
        root, "askpass",
        tr("Internal: password dialog for sudo (SUDO_ASKPASS).", "Intern: Passwortdialog für sudo (SUDO_ASKPASS)."),
        [&commandLine, command] {
            // The callback is created before addCommand returns the App it needs, so the pointer
            // sits in a shared holder that is filled by the assignment and read when the command
            // runs.
            int code = runAskpass(commandLine.context(), (*command)->remaining());
            if (code != 0) throw ExitCodeError(code);
        },
        true);
    (*command)->allow_extras();
    (*command)->prefix_command();
}

} // namespace brindlewick
