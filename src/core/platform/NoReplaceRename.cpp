/*
 * Moves an item with a single rename call that refuses an occupied target, and sorts the outcome
 * into true, false or an exception. The path version passes through the descriptor version, so
 * both share one error handling.
 */
#include "core/platform/NoReplaceRename.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "core/platform/FileError.hpp"

namespace brindlewick {

bool renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                            const std::filesystem::path& shown) {
#if defined(__APPLE__)
    int result = ::renameatx_np(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_EXCL);
#elif defined(RENAME_NOREPLACE)
    int result = ::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE);
#else
    // With no such call the attempt counts as failed with ENOSYS, which ends in the throw below; a
    // plain rename could replace the target.
    errno = ENOSYS;
    int result = -1;
#endif
    if (result == 0) return true;
    int error = errno;
    if (error == EEXIST) return false;
    throw FileError::fromErrno(shown, error);
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return renameWithoutReplacing(AT_FDCWD, from.string(), AT_FDCWD, to.string(), from);
}

} // namespace brindlewick
