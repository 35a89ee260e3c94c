/*
 * Writes a file through a temporary sibling and swaps it in by name. The constructor follows links
 * at the target to fix the destination and opens the temporary file; write() can then be called
 * repeatedly, and one of the two commits syncs, closes and renames. fd_ doubles as the state:
 * while it is held the destructor removes the temporary file, and once a commit has closed it that
 * commit does the cleaning up. A commit is therefore the last call on an object.
 */
#include "core/util/AtomicFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/FolderCreation.hpp"
#include "models/util/RandomId.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

fs::path lastLinkTarget(const fs::path& path) {
    fs::path current = path;
    std::error_code error;
    // A missing entry counts as no link, so a dangling chain ends at the path that is not there.
    // Forty links are followed (hops 0 to 39); finding a forty-first throws, which also ends a
    // loop.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(current, error)); ++hops) {
        if (hops >= 40) throw FileError::fromErrno(path, ELOOP);
        fs::path next = fs::read_symlink(current, error);
        if (error) throw FileError::fromErrno(path, error.value());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

AtomicFile::AtomicFile(fs::path target, unsigned fileMode, unsigned folderMode)
    : target_(std::move(target)), destination_(lastLinkTarget(target_)) {
    fs::path folder = destination_.parent_path();
    // A folder is created only for a plain target; with a link there, a missing folder makes the
    // open below fail instead.
    if (destination_ == target_ && !folder.empty()) createFolder(folder, folderMode);
    temporary_ =
        (folder.empty() ? fs::path(".") : folder) / ("." + destination_.filename().string() + ".tmp-" + randomHex(6));
    fd_ = FileDescriptor(
        ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(fileMode)));
    if (!fd_) throw FileError::fromErrno(target_, errno);
    ::fchmod(fd_.get(), static_cast<mode_t>(fileMode)); // the umask must not widen or narrow the mode
}

AtomicFile::~AtomicFile() {
    if (fd_) {
        fd_.close();
        ::unlink(temporary_.c_str());
    }
}

void AtomicFile::write(std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    // One call may take only part of the data: with 10 bytes left and 4 taken, p moves on by 4 and
    // 6 remain. Empty data writes nothing.
    while (left > 0) {
        ssize_t n = ::write(fd_.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError::fromErrno(target_, errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void AtomicFile::commit() {
    // Checked at the moment of writing: a link whose file is gone is refused, never replaced by a file.
    struct stat info{};
    if (destination_ != target_ && ::stat(destination_.c_str(), &info) != 0)
        throw FileError(target_, "is a link to “" + destination_.string() + "”, which does not exist",
                        "ist ein Link auf „" + destination_.string() + "“, das es nicht gibt");
    // Synced before the rename, or a crash could leave the new name on content that never reached
    // the disk. A throw here still holds fd_, so the destructor cleans up.
    if (::fsync(fd_.get()) != 0) throw FileError::fromErrno(target_, errno);
    if (!fd_.close()) {
        // Kept before unlink, which may overwrite errno. fd_ is empty even after a failed close,
        // so the destructor would leave the file behind.
        int error = errno;
        ::unlink(temporary_.c_str());
        throw FileError::fromErrno(target_, error);
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary_.c_str());
        throw FileError::fromErrno(target_, error);
    }
}

bool AtomicFile::commitIfAbsent() {
    // A link is something at the target, whether it leads anywhere or not; the destructor removes the
    // temporary file.
    if (destination_ != target_) return false;
    if (::fsync(fd_.get()) != 0) throw FileError::fromErrno(target_, errno);
    if (!fd_.close()) {
        int error = errno;
        ::unlink(temporary_.c_str());
        throw FileError::fromErrno(target_, error);
    }
    int result = -1;
#ifdef RENAME_NOREPLACE
    result = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE);
    if (result == 0) return true;
    if (errno == EEXIST) {
        ::unlink(temporary_.c_str());
        return false;
    }
    // File systems without the flag: a hard link fails as well when the target exists.
    if (errno != EINVAL && errno != ENOSYS) {
        int error = errno;
        ::unlink(temporary_.c_str());
        throw FileError::fromErrno(target_, error);
    }
#endif
    // Gives the file a second name, after which the temporary one is dropped; link never replaces
    // an existing name.
    result = ::link(temporary_.c_str(), destination_.c_str());
    int linkError = errno;
    ::unlink(temporary_.c_str());
    if (result == 0) return true;
    if (linkError == EEXIST) return false;
    throw FileError::fromErrno(target_, linkError);
}

void writeFileAtomically(const fs::path& target, std::string_view data, unsigned fileMode, unsigned folderMode) {
    AtomicFile file(target, fileMode, folderMode);
    file.write(data);
    file.commit();
}

} // namespace brindlewick
