#pragma once
// The PATH a new Terminal window gets: read from a fresh login and interactive shell that starts with a
// clean environment (through env -i) and prints its PATH behind a marker, with this process's own PATH as
// the fallback when the shell cannot be asked.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

struct Context;
class ProcessRunner;

namespace LoginShellPath {

inline constexpr const char* marker = "__BRINDLEWICK_PATH__";

// What the shell is started with. `shell` is SHELL when set and not empty, else /bin/zsh; `environmentPath`
// is this process's PATH (absent when unset).
struct Request {
    std::filesystem::path env = "/usr/bin/env";
    std::string shell;
    std::string home;
    std::string user;
    std::optional<std::string> environmentPath;
};

struct Result {
    std::string shell;
    std::vector<std::string> path;
    // "loginShell" or "environment".
    std::string source;
};

// The request of this run: the context's env tool, SHELL, home folder, the user's login name and PATH.
Request request(const Context& context);

// Runs `env -i HOME=… USER=… LOGNAME=… SHELL=… TERM=xterm-256color <shell> -l -i -c <script>` with a limit of
// 15 seconds, any exit code accepted. The PATH after the last marker of its output, source "loginShell";
// when the shell could not be started, was stopped, or printed no PATH after a marker (also when the shell,
// home or user name cannot be passed on as they are): this process's PATH split at ":", source
// "environment". Never fails.
Result read(const ProcessRunner& runner, const Request& request);

// The entries after the last marker, line breaks at both ends removed, split at ":" with empty entries kept;
// nothing when there is no marker or nothing after it.
std::optional<std::vector<std::string>> parse(std::string_view output);

} // namespace LoginShellPath
} // namespace brindlewick
