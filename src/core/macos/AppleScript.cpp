/*
 * Builds argument lists for osascript and runs nothing itself. Each "-e" adds program text, and
 * the values follow after the last one. The programs address those values by position in argv, so
 * the order of the values and the item numbers must change together.
 */
#include "core/macos/AppleScript.hpp"

namespace brindlewick::AppleScript {

std::vector<std::string> administratorRunArguments(const std::string& scriptPath, const std::string& prompt,
                                                   bool administratorPrivileges) {
    // "quoted form of" keeps a script path with blanks as one word for the shell. The plain
    // variant receives the prompt as well but does not read it.
    std::string statement =
        administratorPrivileges
            ? R"(do shell script "/bin/sh " & quoted form of (item 1 of argv) with prompt (item 2 of argv) with administrator privileges)"
            : R"(do shell script "/bin/sh " & quoted form of (item 1 of argv))";
    return {"-e", "on run argv", "-e", statement, "-e", "end run", scriptPath, prompt};
}

// The bytes C2 AC are the UTF-8 form of "¬", AppleScript's line continuation, which joins the
// three dialog lines into one statement.
std::string passwordDialogProgram() {
    return "on run argv\n"
           "    set answer to display dialog (item 1 of argv) default answer \"\" with hidden answer "
           "\xC2\xAC\n"
           "        with title \"Brindlewick\" with icon caution \xC2\xAC\n"
           "        buttons {(item 2 of argv), (item 3 of argv)} default button 2 cancel button 1\n"
           "    return text returned of answer\n"
           "end run";
}

std::vector<std::string> passwordDialogArguments(const std::string& text, const std::string& cancelLabel,
                                                 const std::string& okLabel) {
    return {"-e", passwordDialogProgram(), text, cancelLabel, okLabel};
}

// The title is item 1, although the statement mentions the body first.
CommandArguments notificationArguments(const Operand& title, const Operand& body) {
    CommandArguments arguments{"-e", "on run argv",
                               "-e", "display notification (item 2 of argv) with title (item 1 of argv)",
                               "-e", "end run"};
    arguments.add(title);
    arguments.add(body);
    return arguments;
}

} // namespace brindlewick::AppleScript
