#include "core/platform/Memory.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace brindlewick::platform {

void adviseLargePages(void* address, std::size_t length) {
#if defined(MADV_HUGEPAGE)
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t first = begin & ~(page - 1);
    std::uintptr_t last = (begin + length + page - 1) & ~(page - 1);
    if (length > 0) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)length;
#endif
}

} // namespace brindlewick::platform
