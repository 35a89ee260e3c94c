#pragma once
// Runs planned commands with administrator rights: under sudo in the terminal, or through the system's
// administrator dialog. Only an allow-list of the user's variables reaches a root command, and its PATH is
// always the tool's own search path.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Context.hpp"
#include "core/process/EventStream.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ExecutableLocator;

// What a privileged run needs of a planned command.
struct PrivilegedCommand {
    std::filesystem::path executable;
    CommandArguments arguments;
    std::optional<ManagerKind> manager;
    std::vector<std::string> packageIDs;
    // The display form shown in the announcement and the dialog ("sudo " in front for a root command).
    std::string commandLine;
};

class PrivilegedRunner {
  public:
    PrivilegedRunner(ProcessRunner runner, const ExecutableLocator& locator, const Context& context);

    const ProcessRunner& runner() const { return runner_; }
    // The locator's search paths joined with ":"; PATH of every root command.
    const std::string& searchPath() const { return searchPath_; }

    // The runner's environment reduced to the names beginning with HOMEBREW_, NPM_CONFIG_ or PIP_ and the
    // names NO_COLOR, LC_ALL, PYTHONIOENCODING, GEM_HOME, GEM_PATH; PATH = searchPath().
    std::map<std::string, std::string> rootEnvironment() const;

    // The sudo password prompt in the current language ("%u" is sudo's user name).
    static std::string sudoPrompt();

    // Runs "sudo -v -p <prompt>": sudo asks for the password on the terminal or confirms its cached
    // authentication. Its messages go to the tool's standard error. No time limit. Throws
    // PrivilegeError::authenticationFailed for any non-zero status or when sudo cannot be started.
    void validateSudo() const;

    // Runs "sudo -n -v": renews sudo's cached authentication without asking. True when sudo accepted it
    // (exit 0); false when a password would be needed or sudo cannot be started. Never prints, never fails.
    bool renewSudo() const;

    // Runs the command as root: sudo --preserve-env=NAME,… -- <executable> <arguments>, in "/", as a
    // streamed run. The variables of rootEnvironment() reach the command by name only: sudo's own
    // environment holds them and sudo is asked to keep them. No value is ever a word of the command line,
    // where other users could read it (`ps`), and the announcement shows the names only.
    EventStream sudoStream(const PrivilegedCommand& command) const;

    // The arguments of the sudo child for a command (exposed for tests). Names that are not plain variable
    // names (letters, digits, "_") are left out.
    CommandArguments sudoArguments(const PrivilegedCommand& command) const;

    // Runs the command through osascript's administrator dialog (or, with administratorPrivileges false,
    // without it), following its log file every 0.1 s. Events: the announcement "$ <commandLine>", one
    // stdout event per logged line, the exit event with the command's status. Fails with
    // PrivilegeError::cancelled when the dialog was cancelled, PrivilegeError::failed otherwise. The private
    // folder is removed in every case.
    EventStream authorizedStream(const PrivilegedCommand& command, bool administratorPrivileges) const;

    // The dialog prompt: Brindlewick wants to run “<commandLine>” with administrator rights.
    static std::string dialogPrompt(const std::string& commandLine);

  private:
    ProcessRunner runner_;
    std::string searchPath_;
    ToolPaths tools_;
    std::filesystem::path temporaryFolder_;
    std::ostream* errors_;
    // The tool's own environment, for sudo -v and osascript.
    std::map<std::string, std::string> ownEnvironment_;
};

// The user's temporary folder: TMPDIR of the context's environment when set, else "/tmp".
std::filesystem::path temporaryFolder(const Context& context);

// Whether a variable holds a credential: its name contains OTP, PASSPHRASE, PASSWORD, PASSWD, TOKEN, SECRET,
// KEY, AUTH or CREDENTIAL (in any letter case), or its value is a URL with user information. Such values are
// masked wherever a command's environment is shown or recorded.
bool looksLikeCredential(const std::string& name, const std::string& value);

} // namespace brindlewick
