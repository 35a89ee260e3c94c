#pragma once
// The dates of a folder entry as the file system records it: creation (birth), last change, last read.
#include <filesystem>
#include <optional>

#include "models/util/Dates.hpp"

namespace brindlewick::platform {

// The birth time of the path; with `followLinks` a final symbolic link counts by its target's date, else by
// its own. Nothing when the file system does not record one or the entry cannot be read.
std::optional<Date> creationDate(const std::filesystem::path& path, bool followLinks);

// The birth time of the entry itself: a symbolic link counts by its own date, not by its target's.
inline std::optional<Date> entryCreationDate(const std::filesystem::path& path) { return creationDate(path, false); }

// The last change of the path's content (a folder's: an entry added, removed or renamed), a final symbolic
// link followed. Nothing when the entry cannot be read.
std::optional<Date> modificationDate(const std::filesystem::path& path);

// The last read of the path's content, a final symbolic link followed. Nothing when the entry cannot be read.
std::optional<Date> accessDate(const std::filesystem::path& path);

} // namespace brindlewick::platform
