/*
 * Prepares a private folder from which a command can be run by a shell script, and reads back how
 * it ended. The constructor creates the folder, then the log, then the script, which carries the
 * quoted command and the paths of log and status file. The status file appears only once the
 * script has run the command, so readStatus() gives nothing before that. The folder stays until
 * remove() is called.
 */
#include "core/privileges/AdminWorkspace.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/util/AtomicFile.hpp"
#include "core/util/FileDescriptor.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/TreeRemoval.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// Creates a private folder (mode 0700 whatever the umask); the parent must exist.
void createPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::filesystem::filesystem_error("mkdir", folder, std::error_code(errno, std::generic_category()));
    // The umask can take bits away from mkdir's mode (0277 would leave 0500), so the mode is set
    // again.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::filesystem::filesystem_error("chmod", folder, std::error_code(errno, std::generic_category()));
}

AdminWorkspace::AdminWorkspace(const std::filesystem::path& temporaryFolder, const std::filesystem::path& executable,
                               const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment)
    : directory_(temporaryFolder / ("brindlewick-" + randomUUID())) {
    // Stays outside the try: mkdir also fails when the name exists, and that folder must not be
    // deleted as ours.
    createPrivateFolder(directory_);
    try {
        // The log is created here, before the script appends to it, so it belongs to the calling
        // user; fchmod undoes what the umask took. A failure is tolerated, as the script's ">>"
        // creates a missing log.
        if (FileDescriptor log(::open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)); log)
            ::fchmod(log.get(), 0644);
        writeFileAtomically(scriptPath(), script(executable, arguments, environment, logPath(), statusPath()), 0700,
                            0700);
        if (::chmod(scriptPath().c_str(), 0700) != 0)
            throw std::filesystem::filesystem_error("chmod", scriptPath(),
                                                    std::error_code(errno, std::generic_category()));
    } catch (...) {
        // A failed constructor leaves the caller no object to call remove() on.
        remove();
        throw;
    }
}

std::string AdminWorkspace::script(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment,
                                   const std::filesystem::path& logPath, const std::filesystem::path& statusPath) {
    // Only plain names may follow "export": anything else could smuggle shell syntax into a root script.
    static const Regex plainName("^[A-Za-z_][A-Za-z0-9_]*$");
    std::vector<std::string> exports;
    for (const auto& [name, value] : environment)
        if (plainName.fullMatch(name)) exports.push_back("export " + name + "=" + shellQuote(value));
    std::string command = shellQuote(executable.string());
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    command += " >> " + shellQuote(logPath.string()) + " 2>&1 < /dev/null";
    // The echo must directly follow the command, because "$?" holds the status of the last one: an
    // exit with 3 writes "3" and a line break, which readStatus() trims. Without exports a blank
    // line remains, harmless to the shell.
    return "#!/bin/sh\ncd /\n" + text::join(exports, "\n") + "\n" + command + "\necho $? > " +
           shellQuote(statusPath.string());
}

std::optional<std::int32_t> AdminWorkspace::readStatus() const {
    std::string content;
    try {
        content = readFile(statusPath());
    } catch (...) {
        return std::nullopt;
    }
    // The shell creates the file before echo fills it, so a read in between finds it empty and
    // yields nothing, like a missing file.
    return numbers::decimalIn<std::int32_t>(text::trimmed(content), INT32_MIN, INT32_MAX);
}

void AdminWorkspace::remove() const { TreeRemoval::removeOwnFolder(directory_); }

} // namespace brindlewick
