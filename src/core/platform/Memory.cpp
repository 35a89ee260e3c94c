#include "core/platform/Memory.hpp"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(MADV_HUGEPAGE) && !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25 // Linux 6.1; older C library headers lack the name
#endif

namespace brindlewick::platform {

void adviseLargePages(void* address, std::size_t length) {
#if defined(MADV_HUGEPAGE)
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t first = begin & ~(page - 1);
    std::uintptr_t last = (begin + length + page - 1) & ~(page - 1);
    if (length == 0) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The allocator has already written its bookkeeping at the start of a fresh block, so the first 2 MB
    // would be filled page by page (a large page is only given where nothing is there yet): make it one large
    // page now. Refused where the block is not wholly inside the mapping, or by kernels before 6.1.
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    std::uintptr_t block = begin & ~(large - 1);
    if (length >= large && block + large <= last) ::madvise(reinterpret_cast<void*>(block), large, MADV_COLLAPSE);
#else
    (void)address;
    (void)length;
#endif
}

void prepareHeap() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX) && defined(M_TOP_PAD)
    constexpr std::size_t reserve = std::size_t{32} << 20;
    if (::mallopt(M_ARENA_MAX, 1) == 1) ::mallopt(M_TOP_PAD, static_cast<int>(reserve));
#endif
}

void adviseLargeHeap() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && defined(MADV_HUGEPAGE) // mallinfo2: glibc 2.33
    static std::once_flag once;
    std::call_once(once, [] {
        // The free top of the heap (keepcost) lies right below the program break; malloc only grows into it.
        // The heap is the main arena's only while the one-arena setting holds, which prepareHeap makes.
        void* end = ::sbrk(0);
        std::size_t top = ::mallinfo2().keepcost;
        constexpr std::size_t worthIt = std::size_t{4} << 20;
        if (end == reinterpret_cast<void*>(-1) || top < worthIt) return;
        adviseLargePages(static_cast<char*>(end) - top, top);
    });
#endif
}

} // namespace brindlewick::platform
