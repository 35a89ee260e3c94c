#include "core/util/FileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/util/FolderCreation.hpp"
#include "core/util/TextFiles.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

FileLock::FileLock(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (!folder.empty()) createFolder(folder, 0700);
    fs::path lockPath = target;
    lockPath += ".lock";
    // Never through a link: a link placed at the lock's name would have us create or lock a file elsewhere.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!lock) throw FileError::fromErrno(lockPath, errno);
    struct stat status{};
    if (::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw FileError(lockPath, "not a regular file", "keine normale Datei");
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        throw FileError::fromErrno(lockPath, errno);
    }
    lock_ = std::move(lock);
}

// Closing the descriptor releases the lock as well; unlocking first lets a waiting process in before the close.
FileLock::~FileLock() {
    if (lock_) ::flock(lock_.get(), LOCK_UN);
}

} // namespace brindlewick
