#pragma once
// What files occupy on disk (allocated blocks, not their length), summed over a folder tree by one walk that
// never follows a symbolic link and goes on past what it cannot read. The walk opens each folder relative to
// its parent and examines each entry relative to its folder, as `du` does, so a tree of many files costs one
// status call per entry and no path lookups from the root.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include "core/util/Stop.hpp"

namespace brindlewick::AllocatedBytes {

// The allocated bytes of a file, or of every regular file below a folder (folders, links and other entries
// inside add nothing). A symbolic link at the path itself is resolved. Nothing when the path cannot be
// examined or a folder there cannot be opened. A stop request ends the walk early with what was counted
// until then (the caller, being stopped, shows nothing of it).
std::optional<std::int64_t> ofRegularFiles(const std::filesystem::path& path, StopToken stop = {});

// The allocated bytes of the entry at the path itself (a link is not resolved) plus those of every entry
// below it when it is a folder: folders, links and files alike. 0 when the entry cannot be examined; a folder
// that cannot be opened counts with its own entry only.
std::int64_t ofEverything(const std::filesystem::path& path);

// As ofEverything, and whether everything was counted: `complete` is false when the entry, or a folder or
// entry below it, could not be examined or opened (macOS guards other apps' containers), so that `bytes` is
// only the least the path occupies.
struct Measured {
    std::int64_t bytes = 0;
    bool complete = true;
};
Measured measureEverything(const std::filesystem::path& path);

// As ofRegularFiles, and whether everything was counted. Nothing when nothing is at the path; a path that is
// there but cannot be examined, or a folder that cannot be opened, is 0 bytes and incomplete.
std::optional<Measured> measureRegularFiles(const std::filesystem::path& path, StopToken stop = {});

// The error a measured item carries when it was not counted whole, in the current language; with the
// folders that could not be read whole when the item is not one folder.
std::string incompleteError();
std::string incompleteError(const std::string& folders);

} // namespace brindlewick::AllocatedBytes
