#pragma once
// The creation date of a folder entry itself: a symbolic link counts by its own date, not by its target's.
#include <filesystem>
#include <optional>

#include "models/util/Dates.hpp"

namespace brindlewick::platform {

// The birth time of the entry without following a final symbolic link; nothing when the file system does
// not record one or the entry cannot be read.
std::optional<Date> entryCreationDate(const std::filesystem::path& path);

} // namespace brindlewick::platform
