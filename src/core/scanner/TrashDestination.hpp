#pragma once
// Where a file moved to the user's Trash lands. Only the name is chosen here; nothing is created or moved.
#include <filesystem>

#include "models/util/Dates.hpp"

namespace brindlewick::TrashDestination {

// "<home>/.Trash/<file name>"; when something of that name is there already, "<home>/.Trash/<name without
// extension> <yyyy-MM-dd HH.mm.ss>" in the local time zone, followed by "." and the extension when the file
// has one.
std::filesystem::path path(const std::filesystem::path& file, Date now, const std::filesystem::path& home);

} // namespace brindlewick::TrashDestination
