#include "core/util/FileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) throw FileError::fromErrno(lockPath, errno);
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw FileError(lockPath, "not a regular file", "keine normale Datei");
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw FileError::fromErrno(lockPath, error);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace brindlewick
