#include "core/platform/Memory.hpp"

#include <atomic>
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

#if defined(__GLIBC__)
namespace {

// Whether prepareHeap set the allocator up: only then does the heap grow by the reserve at once.
std::atomic<bool> heapPrepared{false};

} // namespace
#endif

void prepareHeap() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX) && defined(M_TOP_PAD)
    constexpr std::size_t reserve = std::size_t{32} << 20;
    if (::mallopt(M_ARENA_MAX, 1) == 1 && ::mallopt(M_TOP_PAD, static_cast<int>(reserve)) == 1) heapPrepared = true;
#endif
}

void adviseLargeHeap() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && defined(MADV_HUGEPAGE) // mallinfo2: glibc 2.33
    if (!heapPrepared) return;
    static std::once_flag once;
    std::call_once(once, [] {
        // The free top of the heap (keepcost) lies right below the program break; malloc takes new blocks from
        // it. While it is short of the reserve, one block that does not fit makes malloc grow the heap by the
        // block and the reserve (see prepareHeap); freed again, it leaves the reserve free at the top, to be
        // hinted at once. The block is taken from the heap, not mapped on its own, while the mapping threshold
        // is raised for it; only its first page is written, so the rest can still be taken in large pages.
        constexpr std::size_t reserve = std::size_t{32} << 20;
        if (::mallinfo2().keepcost < reserve && ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(reserve)) == 1) {
            // Kept in a volatile place: a block freed unused would otherwise never be asked for.
            void* volatile block = std::malloc(reserve - (std::size_t{1} << 20));
            std::free(block);
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); // glibc's default
        }
        void* end = ::sbrk(0);
        struct mallinfo2 heap = ::mallinfo2();
        if (end == reinterpret_cast<void*>(-1) || heap.keepcost < reserve / 2) return;
        // From the large-page boundary below the top (the heap's blocks there are unused or untouched), so that
        // the first large page of the reserve lies wholly in the hinted range: the block's header written
        // above, already in a small page, is then gathered into a large one too.
        constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
        auto last = reinterpret_cast<std::uintptr_t>(end);
        std::uintptr_t first = last - heap.keepcost;
        if ((first & ~(large - 1)) >= last - heap.arena) first &= ~(large - 1);
        adviseLargePages(reinterpret_cast<void*>(first), last - first);
    });
#endif
}

} // namespace brindlewick::platform
