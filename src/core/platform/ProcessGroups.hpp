#pragma once
// Whether a process group still has a live member.
#include <cstdint>

namespace brindlewick::platform {

// A member of the group is alive: signal 0 reaches one (or the group belongs to someone else, EPERM). Where
// nobody may reap orphans (a container's first process on Linux), an ended member stays a zombie that signal
// 0 still reaches: where /proc lists the processes, only a member that is not a zombie counts. macOS has no
// /proc, and its launchd reaps every orphan, so signal 0 alone is the answer there.
bool groupIsAlive(std::int32_t processGroup);

} // namespace brindlewick::platform
