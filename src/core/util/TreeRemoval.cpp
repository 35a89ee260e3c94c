#include "core/util/TreeRemoval.hpp"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/MountIdentity.hpp"
#include "core/util/FileDescriptor.hpp"
#include "core/util/TextFiles.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick::TreeRemoval {

namespace fs = std::filesystem;

namespace {

LocalizedError swapped(const fs::path& shown) {
    return LocalizedError("“" + shown.string() + "” was replaced by a link or another file while it was removed – it was "
                                                 "left there.",
                          "„" + shown.string() + "“ wurde während des Löschens durch einen Verweis oder eine andere "
                                                 "Datei ersetzt – sie blieb dort.");
}

// An entry on another mount than the folder the removal started in: a file system mounted there, or a folder
// bind-mounted there. It is neither entered nor unlinked, as `rm --one-file-system` leaves it, and the
// removal fails naming it.
LocalizedError otherFileSystem(const fs::path& shown) {
    return LocalizedError("“" + shown.string() + "” lies on another file system (something is mounted there) – it "
                                                 "was left there and nothing on it was touched.",
                          "„" + shown.string() + "“ liegt auf einem anderen Dateisystem (dort ist etwas "
                                                 "eingehängt) – es blieb dort, und nichts darauf wurde angetastet.");
}

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The names in the open folder, "." and ".." left out; read through a copy of the descriptor, which the
// listing closes.
std::vector<std::string> namesIn(int folder, const fs::path& shown) {
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy) throw FileError::fromErrno(shown, errno);
    DIR* listing = ::fdopendir(copy.get());
    if (!listing) throw FileError::fromErrno(shown, errno);
    copy.release(); // the listing owns it now
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
        errno = 0;
    }
    int error = errno;
    ::closedir(listing);
    if (error != 0) throw FileError::fromErrno(shown, error);
    return names;
}

// Whether the entry `name` of the open folder is a mount of its own (a file bind-mounted there); asked only
// once its unlinking failed as busy.
bool isMountOtherThan(int parent, const std::string& name, const platform::MountIdentity& root) {
    auto mount = platform::mountHolding(parent, name);
    return mount && !platform::sameMount(*mount, root);
}

// `root` is the mount of the folder the removal started in: every folder entered must lie on it.
void removeBelow(int parent, const std::string& name, const fs::path& shown, const std::optional<FileIdentity>& expected,
                 const Step& step, int depth, const platform::MountIdentity& root) {
    struct stat seen {};
    if (::fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw FileError::fromErrno(shown, errno);
    }
    if (expected && identityOf(seen) != *expected) throw swapped(shown);
    if (static_cast<std::uint64_t>(seen.st_dev) != root.device) throw otherFileSystem(shown);
    if (!S_ISDIR(seen.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
        int error = errno;
        // A folder where a file was a moment ago (EISDIR here, EPERM on macOS).
        if (error == EISDIR || error == EPERM) throw swapped(shown);
        if (error == EBUSY && isMountOtherThan(parent, name, root)) throw otherFileSystem(shown);
        throw FileError::fromErrno(shown, error);
    }
    if (depth > depthLimit)
        throw LocalizedError("“" + shown.string() + "” lies too deep to be removed here – it was left there.",
                             "„" + shown.string() + "“ liegt zu tief, um hier gelöscht zu werden – es blieb dort.");
    if (step) step(shown);
    FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT) return;
        if (errno == ELOOP || errno == ENOTDIR) throw swapped(shown);
        throw FileError::fromErrno(shown, errno);
    }
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0) throw FileError::fromErrno(shown, errno);
    if (identityOf(opened) != identityOf(seen)) throw swapped(shown);
    // The folder opened is asked which mount holds it before anything in it is listed: a folder of the same
    // disk bind-mounted here has the device of the folders around it, but a mount of its own.
    auto mount = platform::mountHolding(folder.get());
    if (!mount) throw FileError::fromErrno(shown, errno);
    if (!platform::sameMount(*mount, root)) throw otherFileSystem(shown);
    for (const auto& child : namesIn(folder.get(), shown))
        removeBelow(folder.get(), child, shown / child, std::nullopt, step, depth + 1, root);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    if (errno == ENOTDIR) throw swapped(shown);
    throw FileError::fromErrno(shown, errno);
}

} // namespace

void removeEntry(int parent, const std::string& name, const fs::path& shown, const std::optional<FileIdentity>& expected,
                 const Step& step) {
    auto root = platform::mountHolding(parent);
    if (!root) throw FileError::fromErrno(shown, errno);
    removeBelow(parent, name, shown, expected, step, 0, *root);
}

bool removeOwnFolder(const fs::path& folder) noexcept {
    try {
        std::string name = folder.filename().string();
        if (name.empty() || name == "." || name == "..") return false;
        fs::path holder = folder.parent_path();
        FileDescriptor parent(::open(holder.empty() ? "." : holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.get() < 0) return errno == ENOENT;
        removeEntry(parent.get(), name, folder);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace brindlewick::TreeRemoval
