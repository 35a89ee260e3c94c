/*
 * Both clocks share one reader, and the platform decides only the clock id. Their starting points
 * are arbitrary, so only differences between readings of the same clock mean anything.
 */
#include "core/platform/Clocks.hpp"

#include <time.h>

namespace brindlewick::clocks {

static std::chrono::nanoseconds read(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    // 2 s and 5 ns give 2000000005.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

#ifdef __APPLE__
std::chrono::nanoseconds continuousNow() { return read(CLOCK_MONOTONIC_RAW); }
std::chrono::nanoseconds suspendingNow() { return read(CLOCK_UPTIME_RAW); }
#else
std::chrono::nanoseconds continuousNow() { return read(CLOCK_BOOTTIME); }
std::chrono::nanoseconds suspendingNow() { return read(CLOCK_MONOTONIC); }
#endif

} // namespace brindlewick::clocks
