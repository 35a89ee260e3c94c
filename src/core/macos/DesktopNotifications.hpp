#pragma once
// Showing a desktop notification on the Mac: through the tool's separate desktop application
// (`<bundle>/Contents/MacOS/Brindlewick --post-notification <title> <body>`) or through the system's script
// runner (`osascript`, the context's tool path, running a fixed "display notification" script that takes the
// texts as its arguments). Both never throw. Where these programs do not exist (any system but macOS) they
// cannot be started, and the notification counts as not shown.
#include <filesystem>
#include <string>

namespace brindlewick {

struct Context;

namespace DesktopNotifications {

enum class ApplicationAnswer {
    // Exit code 0.
    shown,
    // Exit code 3: the application decided not to show it; nothing else is to be tried.
    declined,
    // Exit code 1 or 2, any other failure (launch failure, time-out, another code), or texts that cannot be
    // passed as arguments: the script runner is to be tried.
    failed,
};

// Runs the application's executable with "--post-notification", the title and the body; at most 30 seconds.
ApplicationAnswer postWithApplication(const Context& context, const std::filesystem::path& executable,
                                      const std::string& title, const std::string& body);

// Runs osascript with the notification script; at most 20 seconds. True when it exited with 0.
bool postWithScriptRunner(const Context& context, const std::string& title, const std::string& body);

} // namespace DesktopNotifications

} // namespace brindlewick
