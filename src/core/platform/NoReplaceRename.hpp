#pragma once
// Renaming a file or folder only when nothing is at the new name: the one primitive under every move into the
// Trash that the tool does itself. The check and the rename are one step of the file system, so something
// that appears at the name in between is never replaced.
#include <filesystem>
#include <string>

namespace brindlewick {

// Renames `from` to `to` when `to` does not exist. Returns false, with nothing changed, when something is at
// `to`. Throws FileError naming `from` for every other failure (missing source, other file system, no
// permission) and where the file system cannot rename without replacing.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The same between two open folders: `fromName` in the folder `fromFolder` becomes `toName` in `toFolder`
// (file descriptors; each name one component). Neither name is followed when it is a link. `shown` names the
// item in the error.
bool renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                            const std::filesystem::path& shown);

} // namespace brindlewick
