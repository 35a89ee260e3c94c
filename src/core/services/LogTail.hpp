#pragma once
// The end of a service's or launch item's log files, as `services log` and `autostart log` show it.
#include <cstddef>
#include <string>
#include <vector>

#include "models/BrewService.hpp"

namespace brindlewick::LogTail {

// How much of a log's end is read at most: a very large log costs a bounded read.
inline constexpr std::size_t tailBytes = 256'000;

// One entry per path, repeated paths (exact text) dropped, first occurrence and order kept. A path where no
// regular file can be opened (missing, unreadable, a folder, a FIFO) gives `exists` false and no lines. A
// readable file gives its last `lines` lines out of its last 256,000 bytes: invalid UTF-8 replaced, split at
// line feeds, the first line dropped when the read began inside the file (it may be cut), the empty line
// after a final line feed dropped, and terminal control characters removed from every line (tabs stay).
// Never fails.
std::vector<ServiceLog::File> files(const std::vector<std::string>& paths, std::size_t lines);

} // namespace brindlewick::LogTail
