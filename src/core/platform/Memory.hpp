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

// Sets up the allocator for a process that builds many small records from the managers' outputs, on several
// threads at once (called once at start, before any thread). With glibc: one arena for every thread (a
// thread's own arena grows a page at a time, each with a system call and a page fault), grown 32 MB at a
// time. Does nothing elsewhere.
void prepareHeap();

// Puts a reserve of the heap's free top (32 MB, the heap grown for it where needed) in large pages, once per
// process (later calls do nothing): called once a big document's parser has its buffers, right before
// thousands of records are built. Small runs stay in small pages, where a large page would mean zeroing 2 MB
// for a few kilobytes. Safe on any thread. Does nothing elsewhere.
void adviseLargeHeap();

} // namespace brindlewick::platform
