#pragma once
// The hidden `askpass` command: sudo's password helper when there is no terminal. It shows a password
// dialog and prints what was typed for sudo to read; nothing is stored or logged.
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

namespace brindlewick {

struct Context;
class CommandLine;

// Shows the dialog through the context's osascript. Returns 0 after writing the typed text and its line
// break to the context's output, or 1 with nothing written when the dialog was cancelled or failed. The
// words (sudo's prompt) are accepted and not used. Throws ProcessError::launchFailed when osascript
// cannot be started.
int runAskpass(Context& context, const std::vector<std::string>& words);

// The dialog text for a user, in the current language.
std::string askpassDialogText(const std::string& user);

// Registers `askpass` as a hidden command that passes every following word through unparsed.
void registerAskpassCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
