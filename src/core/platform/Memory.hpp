#pragma once
// Memory hints to the system.
#include <cstddef>

namespace brindlewick::platform {

// Asks for large pages for the whole 2 MB pages inside [address, address + length), where the system offers
// them only on request (Linux transparent huge pages in "madvise" mode): a big buffer written once then
// takes a few page faults instead of thousands. Only a hint; does nothing elsewhere.
void adviseLargePages(void* address, std::size_t length);

} // namespace brindlewick::platform
