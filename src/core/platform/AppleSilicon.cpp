/*
 * Settles the answer at compile time except in an Intel macOS build, which has to ask the kernel.
 */
#include "core/platform/AppleSilicon.hpp"

#ifdef __APPLE__
#include <cstdint>
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace brindlewick::platform {

bool hasAppleSilicon() {
#if defined(__APPLE__) && (defined(__aarch64__) || defined(__arm64__))
    return true;
#elif defined(__APPLE__)
    std::int32_t value = 0;
    size_t size = sizeof value;
    if (::sysctlbyname("sysctl.proc_translated", &value, &size, nullptr, 0) != 0) return false;
    // The size check rejects a reply that is not exactly 32 bits.
    return size == sizeof value && value == 1;
#else
    return false;
#endif
}

} // namespace brindlewick::platform
