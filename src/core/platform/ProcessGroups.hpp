#pragma once
// Whether a process group still has a live member, and who reaps the orphans of this process's children.
#include <cstdint>

namespace brindlewick::platform {

// A member of the group is alive: signal 0 reaches one (or the group belongs to someone else, EPERM). On
// Linux, where nobody may reap orphans (a container's first process), an ended member stays a zombie that
// signal 0 still reaches: there only a member that is not a zombie counts, as /proc tells. macOS's launchd
// reaps every orphan, so signal 0 alone is the answer there.
bool groupIsAlive(std::int32_t processGroup);

// Makes this process the one that reaps its orphaned descendants (Linux: PR_SET_CHILD_SUBREAPER), so that a
// grandchild whose parent was killed can still be waited for. True when it did; false where the system
// reaps orphans itself (macOS: launchd) or refused.
bool reapOrphanedDescendants();

} // namespace brindlewick::platform
