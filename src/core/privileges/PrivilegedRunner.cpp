/*
 * Builds and starts commands that need administrator rights, either as children of sudo or through
 * osascript. Both ways take the command's variables from rootEnvironment(), while sudo's own
 * checks and osascript itself run with the tool's full environment. The sudo way leaves streaming
 * to the runner. The dialog way has no pipe to the command, so a producer thread follows a log
 * file in an AdminWorkspace and reads the command's status from there once osascript has ended.
 */
#include "core/privileges/PrivilegedRunner.hpp"

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/macos/AppleScript.hpp"
#include "core/privileges/AdminWorkspace.hpp"
#include "core/privileges/PrivilegeError.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/LineSplitter.hpp"
#include "core/util/FileDescriptor.hpp"
#include "core/util/StoppableCondition.hpp"
#include "core/util/StoppableThread.hpp"
#include "core/util/URLCredentials.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::filesystem::path temporaryFolder(const Context& context) {
    if (auto folder = context.environment.nonEmpty("TMPDIR")) return *folder;
    return "/tmp";
}

// Names are matched by substring, so GIT_AUTHOR_NAME counts too, through "auth". For the value, a
// difference after masking is the sign that it held credentials.
bool looksLikeCredential(const std::string& name, const std::string& value) {
    std::string lower = text::lowercased(name);
    for (const char* word : {"otp", "passphrase", "password", "passwd", "token", "secret", "key", "auth", "credential"})
        if (lower.find(word) != std::string::npos) return true;
    return maskURLCredentials(value) != value;
}

// Only the address of the context's error stream is kept, so that stream must outlive the runner.
PrivilegedRunner::PrivilegedRunner(ProcessRunner runner, const ExecutableLocator& locator, const Context& context)
    : runner_(std::move(runner)), searchPath_(text::join(locator.searchPaths(), ":")), tools_(context.tools),
      temporaryFolder_(temporaryFolder(context)), errors_(&context.errors()),
      ownEnvironment_(context.environment.variables()) {}

std::map<std::string, std::string> PrivilegedRunner::rootEnvironment() const {
    // The underscore belongs to the prefix: PIP_INDEX_URL is admitted, PIPENV_VERBOSITY is not.
    static const std::vector<std::string> prefixes{"HOMEBREW_", "NPM_CONFIG_", "PIP_"};
    static const std::vector<std::string> names{"NO_COLOR", "LC_ALL", "PYTHONIOENCODING", "GEM_HOME", "GEM_PATH"};
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : runner_.environment) {
        bool admitted = std::find(names.begin(), names.end(), name) != names.end() ||
                        std::any_of(prefixes.begin(), prefixes.end(),
                                    [&](const std::string& prefix) { return text::startsWith(name, prefix); });
        if (admitted) environment[name] = value;
    }
    // PATH matches neither list above, so the search path is its only source and the map is never
    // empty.
    environment["PATH"] = searchPath_;
    return environment;
}

std::string PrivilegedRunner::sudoPrompt() {
    return tr("[Brindlewick] Password for %u: ", "[Brindlewick] Passwort für %u: ");
}

std::string PrivilegedRunner::dialogPrompt(const std::string& commandLine) {
    return tr("Brindlewick wants to run “" + commandLine + "” with administrator rights.",
              "Brindlewick möchte „" + commandLine + "“ mit Administratorrechten ausführen.");
}

void PrivilegedRunner::validateSudo() const {
    SpawnRequest request;
    request.executable = tools_.sudo;
    request.arguments = {"-v", "-p", sudoPrompt()};
    // This is the full environment, not the reduced one: it is for sudo itself, and no command
    // runs under it here.
    request.environment = ownEnvironment_;
    // sudo reads the password from the terminal: it stays in the terminal's foreground group and keeps
    // this process's standard input.
    request.ownProcessGroup = false;
    request.stdinFromNull = false;
    int status = -1;
    try {
        ChildProcess child(request);
        auto toErrors = [this](std::string_view chunk) {
            errors_->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            errors_->flush();
        };
        // Without a deadline or a wake descriptor supervise() never begins to stop the child, so
        // the two seconds of grace do not come into play and the user may take any time to type.
        auto outcome = child.supervise(std::nullopt, -1, std::chrono::seconds(2), toErrors, toErrors);
        status = exitCodeOf(outcome.status);
    } catch (const std::system_error&) {
        // A sudo that cannot be started ends up in the same error as a refused password.
        status = -1;
    }
    if (status != 0) throw PrivilegeError::authenticationFailed();
}

bool PrivilegedRunner::renewSudo() const {
    SpawnRequest request;
    request.executable = tools_.sudo;
    request.arguments = {"-n", "-v"};
    request.environment = ownEnvironment_;
    try {
        ChildProcess child(request);
        // The callbacks drop whatever sudo prints, yet supervise() still empties the pipes, so
        // sudo cannot block on a full one.
        auto outcome = child.supervise(
            std::nullopt, -1, std::chrono::seconds(2), [](std::string_view) {}, [](std::string_view) {});
        return WIFEXITED(outcome.status) && exitCodeOf(outcome.status) == 0;
    } catch (const std::system_error&) {
        return false;
    }
}

CommandArguments PrivilegedRunner::sudoArguments(const PrivilegedCommand& command) const {
    std::vector<std::string> names;
    for (const auto& [name, value] : rootEnvironment()) {
        // The names are joined with commas below, so a comma inside one would read as two names.
        // The ranges are spelled out to keep the test independent of the locale. A name such as
        // PIP_A-B is dropped from the list, though sudo's own environment still holds it.
        bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (plain) names.push_back(name);
    }
    CommandArguments arguments;
    if (!names.empty()) arguments.add("--preserve-env=", Operand::name(text::join(names, ",")));
    // The "--" ends sudo's options, so nothing after it is taken for one. With PIP_INDEX_URL set,
    // the words are --preserve-env=PATH,PIP_INDEX_URL, then --, the executable and its arguments.
    arguments.add({"--", Operand::path(command.executable)});
    arguments.append(command.arguments);
    return arguments;
}

// An event has room for one package ID, so a run over none or several carries none.
static std::optional<std::string> onlyPackageId(const PrivilegedCommand& command) {
    if (command.packageIDs.size() == 1) return command.packageIDs.front();
    return std::nullopt;
}

EventStream PrivilegedRunner::sudoStream(const PrivilegedCommand& command) const {
    auto arguments = sudoArguments(command);
    // The announcement shows which variables are passed (their names), never their values.
    std::string announcement = "$ " + displayCommand(tools_.sudo.string(), arguments.words());
    // The same reduced environment is given to sudo as its own, because --preserve-env can only
    // keep what sudo has received.
    return runner_.stream(tools_.sudo, arguments, announcement, command.manager, onlyPackageId(command),
                          rootEnvironment(), "/");
}

// Failures to prepare or to launch are reported through the returned stream, like those of the run
// itself, so a caller has one place to handle them.
EventStream PrivilegedRunner::authorizedStream(const PrivilegedCommand& command, bool administratorPrivileges) const {
    auto packageId = onlyPackageId(command);
    auto manager = command.manager;
    std::shared_ptr<AdminWorkspace> workspace;
    try {
        workspace = std::make_shared<AdminWorkspace>(temporaryFolder_, command.executable, command.arguments.words(),
                                                     rootEnvironment());
    } catch (const std::exception& error) {
        return EventStream::failed(std::make_exception_ptr(PrivilegeError::failed(error.what())));
    }

    // Captured by value, because the producer thread goes on using it after this method has
    // returned.
    auto event = [manager, packageId](LogEvent::Kind kind, std::optional<std::string> line,
                                      std::optional<std::int32_t> exitCode = std::nullopt) {
        return LogEvent(kind, std::chrono::system_clock::now(), manager, packageId, std::move(line), exitCode);
    };
    auto channel = std::make_shared<EventChannel>();
    SpawnRequest request;
    request.executable = tools_.osascript;
    request.arguments = AppleScript::administratorRunArguments(
        workspace->scriptPath().string(), dialogPrompt(command.commandLine), administratorPrivileges);
    request.environment = ownEnvironment_;
    request.workingDirectory = "/";
    // The command's output arrives through the log file, so no pipe is made for osascript's
    // standard output.
    request.captureStdout = false;

    // Pushed before the launch, so the announcement comes first even when osascript cannot be
    // started.
    channel->push(event(LogEvent::Kind::progress, "$ " + maskURLCredentials(command.commandLine)));
    std::shared_ptr<WakePipe> wake;
    std::shared_ptr<ChildProcess> osascript;
    try {
        wake = std::make_shared<WakePipe>();
        osascript = std::make_shared<ChildProcess>(request);
    } catch (const std::system_error& error) {
        // No producer exists yet to clean up, so the folder is removed here.
        workspace->remove();
        channel->finish(std::make_exception_ptr(PrivilegeError::failed(error.code().message())));
        return EventStream(channel, {}, StoppableThread());
    }

    auto grace = std::chrono::duration_cast<std::chrono::nanoseconds>(runner_.killGrace);
    // The shared pointers keep the workspace, the child, the wake pipe and the channel alive for
    // as long as the thread needs them.
    StoppableThread producer([workspace, osascript, wake, channel, event, grace] {
        FileDescriptor log(::open(workspace->logPath().c_str(), O_RDONLY | O_CLOEXEC));
        LineSplitter lines;
        auto readLog = [&] {
            // When the log could not be opened, the run still goes on and ends with its status,
            // just without output lines.
            if (!log) return;
            char buffer[64 * 1024];
            ssize_t got;
            // A read of 0 means the end of the log for now. The descriptor keeps its offset, so
            // the next round continues there, and the splitter holds an unfinished line in
            // between.
            while ((got = ::read(log.get(), buffer, sizeof buffer)) > 0)
                lines.feed(std::string_view(buffer, static_cast<size_t>(got)), [&](std::string line) {
                    channel->push(event(LogEvent::Kind::standardOutput, std::move(line)));
                });
        };
        // Follows the log every tenth of a second while osascript runs.
        StoppableThread follower([&](StopToken stop) {
            while (!stop.stopRequested()) {
                readLog();
                sleepOrStop(std::chrono::milliseconds(100), stop);
            }
        });
        std::string errors;
        auto outcome = osascript->supervise(
            std::nullopt, wake->readFd(), grace, [](std::string_view) {},
            [&](std::string_view chunk) { errors.append(chunk); });
        // The follower uses the same descriptor and splitter without a lock, so it must be joined
        // before this thread touches them. The extra read then fetches what was written after its
        // last round, and flush() gives out a last line without a newline.
        follower.requestStop();
        follower.join();
        readLog();
        for (auto& line : lines.flush()) channel->push(event(LogEvent::Kind::standardOutput, std::move(line)));
        log.close();
        // The status has to be read before the folder goes.
        auto status = workspace->readStatus();
        workspace->remove();
        std::string errorText = text::validUTF8(errors);
        // A recorded status means the command ran to its end. Even a status of 3 is therefore a
        // normal finish with an exit event, and osascript's own result matters only when there is
        // none.
        if (status) {
            channel->push(event(LogEvent::Kind::exit, std::nullopt, *status));
            // -128 is the number AppleScript reports when the user cancels.
            channel->finish();
        } else if (errorText.find("-128") != std::string::npos) {
            channel->finish(std::make_exception_ptr(PrivilegeError::cancelled()));
        } else {
            std::string message = text::trimmed(errorText);
            // An osascript ended by SIGTERM without a message gives "osascript exit 143", from 128
            // + 15.
            if (message.empty()) message = "osascript exit " + std::to_string(exitCodeOf(outcome.status));
            channel->finish(std::make_exception_ptr(PrivilegeError::failed(message)));
        }
    });
    // Signalling the pipe makes supervise() in the producer end osascript; the producer then still
    // removes the folder and finishes the channel.
    return EventStream(channel, [wake] { wake->signal(); }, std::move(producer));
}

} // namespace brindlewick
