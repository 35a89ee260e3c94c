#pragma once
// When the system was started, as the kernel reports it.
#include <optional>

#include "models/util/Dates.hpp"

namespace brindlewick::platform {

// On macOS sysctl(CTL_KERN, KERN_BOOTTIME); elsewhere the "btime" line of /proc/stat. Nothing when the
// kernel does not answer.
std::optional<Date> bootTime();

} // namespace brindlewick::platform
