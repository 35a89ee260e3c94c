#pragma once
// The two AppleScript programs the tool hands to osascript: running a script file with the system's
// administrator dialog, and the password dialog of the askpass command. Values never go into the program
// text; they travel as the script's arguments (argv), so nothing typed or passed can change the program.
#include <string>
#include <vector>

#include "core/process/CommandArguments.hpp"

namespace brindlewick::AppleScript {

// osascript arguments that run "/bin/sh <scriptPath>", with the administrator dialog showing `prompt`
// when administratorPrivileges is set.
std::vector<std::string> administratorRunArguments(const std::string& scriptPath, const std::string& prompt,
                                                   bool administratorPrivileges);

// The password dialog program (six lines, no final line break).
std::string passwordDialogProgram();
// osascript arguments that show the password dialog with `text`, the cancel button and the OK button.
std::vector<std::string> passwordDialogArguments(const std::string& text, const std::string& cancelLabel,
                                                 const std::string& okLabel);

// osascript arguments that show a desktop notification with the title and the body (lines separated by line
// feeds); both travel as the script's arguments.
CommandArguments notificationArguments(const Operand& title, const Operand& body);

} // namespace brindlewick::AppleScript
