#pragma once
// A collected run keeps at least this many bytes allocated after a child's standard output (in the capacity
// of ProcessResult::stdout_). The readers of big JSON documents read a little past the end of their text and
// can then use the output where it lies, without copying it (see ManagerDocument).
#include <cstddef>

namespace brindlewick {

inline constexpr std::size_t outputRoom = 64;

} // namespace brindlewick
