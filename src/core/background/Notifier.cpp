#include "core/background/Notifier.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/process/ExecutableLocator.hpp"
#include "core/Context.hpp"
#include "core/macos/DesktopNotifications.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "core/util/FileDescriptor.hpp"
#include "core/util/HomePaths.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::Notifier {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Appends to the file when it can be opened; otherwise writes the line as its whole content. Only a regular
// file is written; a link at the path is not followed when the file is created.
bool appendLine(const fs::path& path, const std::string& line) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        file = FileDescriptor(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) return false;
    struct stat info{};
    bool ok = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && writeAll(file.get(), line);
    return file.close() && ok;
}

// The bundle this tool lies in: the part of its resolved path before the first ".app/Contents/", plus ".app".
std::optional<fs::path> ownBundle() {
    auto own = platform::ownExecutable();
    if (!own) return std::nullopt;
    std::error_code error;
    fs::path resolved = fs::canonical(*own, error);
    if (error) resolved = *own;
    const std::string text = resolved.string();
    auto at = text.find(".app/Contents/");
    if (at == std::string::npos) return std::nullopt;
    return fs::path(text.substr(0, at) + ".app");
}

// Each line without control characters, a tab as a blank; the lines joined by line breaks again, empty
// ones at the end dropped.
std::string shownText(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto& line : text::splitLines(text)) {
        std::string clean = text::forTerminal(line);
        for (char& c : clean)
            if (c == '\t') c = ' ';
        lines.push_back(std::move(clean));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return text::join(lines, "\n");
}

} // namespace

std::string logLine(const std::string& title, const std::string& body) {
    std::string flat;
    for (char c : body) {
        if (c == '\n')
            flat += " | ";
        else
            flat += c;
    }
    return title + "\t" + flat;
}

bool post(const Context& context, const std::string& rawTitle, const std::string& rawBody) {
    // Names and versions come from outside: one tab or escape sequence in them must not keep the whole
    // notification from being shown.
    std::string title = shownText(rawTitle);
    std::string body = shownText(rawBody);
    if (auto log = context.environment.nonEmpty("BRINDLEWICK_NOTIFY_LOG"))
        return appendLine(expandTilde(*log, context.homeDirectory), logLine(title, body) + "\n");
    if (auto executable = appExecutable(context)) {
        switch (DesktopNotifications::postWithApplication(context, *executable, title, body)) {
        case DesktopNotifications::ApplicationAnswer::shown:
            return true;
        case DesktopNotifications::ApplicationAnswer::declined:
            return false;
        case DesktopNotifications::ApplicationAnswer::failed:
            break;
        }
    }
    return DesktopNotifications::postWithScriptRunner(context, title, body);
}

std::optional<fs::path> appExecutable(const Context& context) {
    std::vector<fs::path> candidates;
    if (auto app = context.environment.nonEmpty("BRINDLEWICK_APP")) {
        candidates.emplace_back(expandTilde(*app, context.homeDirectory));
    } else {
        if (auto bundle = ownBundle()) candidates.push_back(*bundle);
        candidates.push_back(context.system.applications / "Brindlewick.app");
        candidates.push_back(context.homeDirectory / "Applications" / "Brindlewick.app");
    }
    for (const auto& candidate : candidates) {
        fs::path executable = candidate / "Contents" / "MacOS" / "Brindlewick";
        if (isExecutableFile(executable)) return executable;
    }
    return std::nullopt;
}

} // namespace brindlewick::Notifier
