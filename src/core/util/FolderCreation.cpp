/*
 * Makes missing folders from the top down by recursing to the parent first.
 */
#include "core/util/FolderCreation.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "core/util/TextFiles.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

void createFolder(const fs::path& folder, unsigned mode) {
    if (folder.empty()) return;
    struct stat info{};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        throw FileError::fromErrno(folder, ENOTDIR);
    }
    // The root is its own parent; passing an empty path there ends the recursion.
    createFolder(folder.parent_path() == folder ? fs::path() : folder.parent_path(), mode);
    // For "a/b/" the parent "a/b" is made first, so mkdir then reports EEXIST.
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        throw FileError::fromErrno(folder, errno);
}

} // namespace brindlewick
