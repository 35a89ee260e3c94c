/*
 * Puts a small shell script into a fresh private folder, so that a program which can only be given
 * a path can reach the askpass command. The constructor does all the work and undoes it when a
 * step fails. After a success the folder stays until the owner calls remove(), since no destructor
 * does it.
 */
#include "core/privileges/AskpassHelper.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

#include "core/privileges/AdminWorkspace.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/TreeRemoval.hpp"
#include "models/util/RandomId.hpp"

namespace brindlewick {

AskpassHelper::AskpassHelper(const std::filesystem::path& temporaryFolder, const std::filesystem::path& cliExecutable)
    : directory_(temporaryFolder / ("brindlewick-askpass-" + randomUUID())), scriptPath_(directory_ / "askpass") {
    createPrivateFolder(directory_);
    try {
        writeFileAtomically(scriptPath_, script(cliExecutable), 0700, 0700);
        if (::chmod(scriptPath_.c_str(), 0700) != 0)
            throw std::filesystem::filesystem_error("chmod", scriptPath_,
                                                    std::error_code(errno, std::generic_category()));
    } catch (...) {
        // A constructor that throws leaves no object to call remove() on later.
        remove();
        throw;
    }
}

std::string AskpassHelper::script(const std::filesystem::path& cliExecutable) {
    return "#!/bin/sh\nexec " + shellQuote(cliExecutable.string()) + " askpass \"$@\"";
}

void AskpassHelper::remove() const { TreeRemoval::removeOwnFolder(directory_); }

} // namespace brindlewick
