#pragma once
// Making the folders our own files go into: state files, the configuration folder, work folders.
#include <filesystem>

namespace brindlewick {

// Creates a folder and its missing parents with the given mode (existing folders are left as they are).
// Throws FileError naming the first piece of the path that is there but no folder, or that could not be made.
void createFolder(const std::filesystem::path& folder, unsigned mode = 0700);

} // namespace brindlewick
