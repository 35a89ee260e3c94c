/*
 * Asks a yes/no question over a file descriptor of its own, opened for each call and closed when
 * its owner goes out of scope. The question is written, one line is read back and reduced to a
 * bool, and failures on the way end as no.
 */
#include "cli/Prompt.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/util/FileDescriptor.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::Prompt {

namespace {

// Continues after partial writes and interrupted calls; on another error it gives up silently, and
// the answer is still read.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// One line (without its line feed) of at most `limit` bytes; nothing at end of input.
std::optional<std::string> readLine(int fd, std::size_t limit) {
    std::string line;
    bool any = false;
    // Reads single bytes so that nothing after the line feed is consumed.
    while (line.size() < limit) {
        char c = 0;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any = true;
        if (c == '\n') return line;
        line += c;
    }
    // Separates end of input from a bare Enter, which returned an empty line above and means the
    // default.
    if (!any) return std::nullopt;
    return line;
}

} // namespace

bool confirm(const std::string& question, bool defaultAnswer, const std::string& terminalPath) {
    FileDescriptor terminal(::open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) return false;
    std::string hint = defaultAnswer ? tr("[Y/n]", "[J/n]") : tr("[y/N]", "[j/N]");
    writeAll(terminal.get(), question + " " + hint + " ");
    auto line = readLine(terminal.get(), 63);
    if (!line) return false;
    std::string answer = text::lowercased(text::trimmed(text::validUTF8(*line)));
    if (answer.empty()) return defaultAnswer;
    return answer == "y" || answer == "yes" || answer == "j" || answer == "ja";
}

bool terminalAvailable(const std::string& terminalPath) {
    FileDescriptor terminal(::open(terminalPath.c_str(), O_RDWR | O_CLOEXEC));
    return terminal.get() >= 0;
}

} // namespace brindlewick::Prompt
