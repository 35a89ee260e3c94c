#pragma once
#include <filesystem>

#include "core/util/FileDescriptor.hpp"

namespace brindlewick {

// An advisory exclusive lock (flock) held for the object's lifetime on a lock file beside the target, so two
// processes doing load-change-save of one store do not lose each other's change.
class FileLock {
  public:
    // Creates the target's folder (0700) when absent and waits for the lock on "<target>.lock". Throws FileError
    // naming the lock file when it cannot be opened (a link there is refused), is no regular file, or cannot be
    // locked.
    explicit FileLock(const std::filesystem::path& target);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    FileDescriptor lock_;
};

} // namespace brindlewick
