#include "core/platform/Pipes.hpp"

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace brindlewick::platform {

#ifdef __APPLE__
// macOS has no pipe2; the flags are set right after creation. The spawns of this tool add
// POSIX_SPAWN_CLOEXEC_DEFAULT, so the short gap cannot leak a descriptor into them.
int openPipe(int fds[2]) {
    if (::pipe(fds) != 0) return -1;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return 0;
}
#else
int openPipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }
#endif

} // namespace brindlewick::platform
