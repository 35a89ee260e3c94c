/*
 * Converts the kernel's peak memory figure to bytes, for a given record or for this process.
 */
#include "core/platform/ResourceUsage.hpp"

#include <sys/resource.h>

namespace brindlewick::platform {

std::int64_t maxResidentBytes(const struct rusage& usage) {
#ifdef __APPLE__
    return static_cast<std::int64_t>(usage.ru_maxrss);
#else
    // Widened before multiplying, so the product is computed in 64 bits: 2048 becomes 2097152.
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
#endif
}

std::int64_t ownMaxResidentBytes() {
    struct rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return maxResidentBytes(usage);
}

} // namespace brindlewick::platform
