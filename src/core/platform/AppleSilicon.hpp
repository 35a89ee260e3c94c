#pragma once
// Whether the Mac has Apple silicon.
namespace brindlewick::platform {

// A build for Apple silicon runs only there: true. A build for Intel processors asks the kernel whether it
// runs translated (Rosetta): true when "sysctl.proc_translated" reads as 1; a failed read or any other value
// means an Intel Mac. Every system other than macOS gives false.
bool hasAppleSilicon();

} // namespace brindlewick::platform
