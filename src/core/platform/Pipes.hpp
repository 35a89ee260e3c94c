#pragma once
// Pipes whose descriptors are closed on exec from the first moment, so a child started by another thread at
// the same time never inherits them (which would keep our end-of-file from arriving).
namespace brindlewick::platform {

// Fills fds like pipe(2). Returns 0, or -1 with errno set.
int openPipe(int fds[2]);

} // namespace brindlewick::platform
