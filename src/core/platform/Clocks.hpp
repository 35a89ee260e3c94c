#pragma once
// The two monotonic clocks of the machine.
#include <chrono>

namespace brindlewick::clocks {

// Keeps counting while the machine sleeps (Linux CLOCK_BOOTTIME, macOS CLOCK_MONOTONIC_RAW).
std::chrono::nanoseconds continuousNow();
// Stands still while the machine sleeps (Linux CLOCK_MONOTONIC, macOS CLOCK_UPTIME_RAW).
std::chrono::nanoseconds suspendingNow();

} // namespace brindlewick::clocks
