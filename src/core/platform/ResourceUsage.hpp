#pragma once
// The peak resident size the kernel reports in `struct rusage` (getrusage, wait4), whose unit differs: bytes on
// macOS, kibibytes on Linux. The benchmarks measure memory with it.
#include <cstdint>

struct rusage;

namespace brindlewick::platform {

// ru_maxrss of `usage` in bytes.
std::int64_t maxResidentBytes(const struct rusage& usage);

// The peak resident size of this process so far, in bytes.
std::int64_t ownMaxResidentBytes();

} // namespace brindlewick::platform
