#pragma once
// Memory hints to the system.
#include <cstddef>

namespace brindlewick::platform {

// Asks for large pages for the memory of [address, address + length), where the system offers them only on
// request (Linux transparent huge pages in "madvise" mode): a big buffer written once then takes a few page
// faults instead of thousands. The hint covers the whole pages the range touches, so that a buffer
// right behind the allocator's header at the start of a 2 MB aligned mapping gets its first large page too.
// Only a hint (the contents stay as they are); does nothing elsewhere.
void adviseLargePages(void* address, std::size_t length);

} // namespace brindlewick::platform
