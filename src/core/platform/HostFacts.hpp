#pragma once
// The facts about this machine that scans, packfiles and history entries record.
#include <string>

#include "models/ScanReport.hpp"

namespace brindlewick::platform {

// The operating system's release text: the product version on macOS (e.g. "14.6.1", from the kernel's
// "kern.osproductversion"); elsewhere, where there is no such number, the kernel release.
std::string operatingSystemRelease();

// This machine: its host name, the release's first three numbers, the build's architecture. Asked anew at each
// call; cannot fail (unknown parts stay empty or 0).
HostInfo currentHost();

} // namespace brindlewick::platform
