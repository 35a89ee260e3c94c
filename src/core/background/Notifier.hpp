#pragma once
// The one way the background check and the automatic updater show a notification.
//
// With BRINDLEWICK_NOTIFY_LOG set and not empty in the context's environment ("~" expanded), notifications
// are only appended to that file, one line each: the title, a tab, the body with every line break replaced
// by " | ", and a line break. Otherwise the desktop application is asked to post it (exit code 0 shown, 3 not
// shown, anything else falls back) and then the system's script runner.
#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick {

struct Context;

namespace Notifier {

// The title and the body are shown without control characters (a tab becomes a blank), whatever names and
// versions they carry. True only when the notification was handed over: the whole line was written to the log file, the
// application showed it, or the script runner succeeded. Never throws. A log file that cannot be written
// (for instance in a folder that does not exist — no folder is created) gives false, and nothing else is
// tried then.
bool post(const Context& context, const std::string& title, const std::string& body);

// The desktop application's executable: BRINDLEWICK_APP ("~" expanded) as the only candidate when set and
// not empty; otherwise the application bundle this tool lies in, /Applications/Brindlewick.app and
// ~/Applications/Brindlewick.app, in that order. The first candidate whose Contents/MacOS/Brindlewick is an
// executable file; nothing when none is.
std::optional<std::filesystem::path> appExecutable(const Context& context);

// The log line of a notification (without the final line break).
std::string logLine(const std::string& title, const std::string& body);

} // namespace Notifier

} // namespace brindlewick
