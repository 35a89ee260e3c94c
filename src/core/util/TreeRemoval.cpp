#include "core/util/TreeRemoval.hpp"

#include <cerrno>
#include <exception>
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
    return LocalizedError("“" + shown.string() +
                              "” was replaced by a link or another file while it was removed – it was "
                              "left there.",
                          "„" + shown.string() +
                              "“ wurde während des Löschens durch einen Verweis oder eine andere "
                              "Datei ersetzt – sie blieb dort.");
}

// An entry on another mount than the folder the removal started in: a file system mounted there, or a folder
// bind-mounted there. It is neither entered nor unlinked, as `rm --one-file-system` leaves it, and the
// removal fails naming it.
LocalizedError otherFileSystem(const fs::path& shown) {
    return LocalizedError("“" + shown.string() +
                              "” lies on another file system (something is mounted there) – it "
                              "was left there and nothing on it was touched.",
                          "„" + shown.string() +
                              "“ liegt auf einem anderen Dateisystem (dort ist etwas "
                              "eingehängt) – es blieb dort, und nichts darauf wurde angetastet.");
}

// A file the system does not let us unlink although it is the file that was seen: locked (the Finder's
// "Locked", an immutable flag), protected by the system or by privacy settings, or, in a folder with the
// sticky bit, another user's.
LocalizedError notPermitted(const fs::path& shown) {
    return LocalizedError("“" + shown.string() +
                              "” could not be removed: the system does not permit it (it may be "
                              "locked or protected by macOS) – it was left there.",
                          "„" + shown.string() +
                              "“ konnte nicht gelöscht werden: das System lässt es nicht zu "
                              "(vielleicht gesperrt oder von macOS geschützt) – es blieb dort.");
}

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// One removal's walk: where it must stay, what it left so far, and whether a stop ended it.
struct Walk {
    const Step& step;
    StopToken stop;
    platform::MountIdentity root;
    std::vector<LocalizedError> left;
    // The first of them as thrown (its own type: a FileError stays one).
    std::exception_ptr first;
    bool stopped = false;

    // Called inside a catch of `error`.
    void leave(const LocalizedError& error) {
        if (left.empty()) first = std::current_exception();
        left.push_back(error);
    }

    // True (and noted) once the stop was requested: the walk touches nothing more.
    bool stopNow() {
        if (!stopped && stop.stopRequested()) stopped = true;
        return stopped;
    }
};

// The names in the open folder, "." and ".." left out; read through a copy of the descriptor, which the
// listing closes. A stop ends the listing early (the walk then stops anyway).
std::vector<std::string> namesIn(int folder, const fs::path& shown, Walk& walk) {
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
        if (walk.stopNow()) break;
        errno = 0;
    }
    int error = walk.stopped ? 0 : errno;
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

// Removes the entry; true when it is gone. Throws what leaves this entry (and so the folders holding it); the
// caller notes it and goes on with the next entry.
bool removeBelow(int parent, const std::string& name, const fs::path& shown,
                 const std::optional<FileIdentity>& expected, int depth, Walk& walk) {
    if (walk.stopNow()) return false;
    struct stat seen{};
    if (::fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        throw FileError::fromErrno(shown, errno);
    }
    if (expected && identityOf(seen) != *expected) throw swapped(shown);
    if (static_cast<std::uint64_t>(seen.st_dev) != walk.root.device) throw otherFileSystem(shown);
    if (!S_ISDIR(seen.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return true;
        int error = errno;
        if (error == EISDIR || error == EPERM) {
            // A folder where a file was a moment ago gives EISDIR here and EPERM on macOS; the file that was
            // seen, still there, was refused by the system.
            struct stat now{};
            if (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) return true;
                throw FileError::fromErrno(shown, errno);
            }
            if (S_ISDIR(now.st_mode) || identityOf(now) != identityOf(seen)) throw swapped(shown);
            if (error == EPERM) throw notPermitted(shown);
        }
        if (error == EBUSY && isMountOtherThan(parent, name, walk.root)) throw otherFileSystem(shown);
        throw FileError::fromErrno(shown, error);
    }
    if (depth > depthLimit)
        throw LocalizedError("“" + shown.string() + "” lies too deep to be removed here – it was left there.",
                             "„" + shown.string() + "“ liegt zu tief, um hier gelöscht zu werden – es blieb dort.");
    if (walk.step) walk.step(shown);
    if (walk.stopNow()) return false;
    FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT) return true;
        if (errno == ELOOP || errno == ENOTDIR) throw swapped(shown);
        throw FileError::fromErrno(shown, errno);
    }
    struct stat opened{};
    if (::fstat(folder.get(), &opened) != 0) throw FileError::fromErrno(shown, errno);
    if (identityOf(opened) != identityOf(seen)) throw swapped(shown);
    // The folder opened is asked which mount holds it before anything in it is listed: a folder of the same
    // disk bind-mounted here has the device of the folders around it, but a mount of its own.
    auto mount = platform::mountHolding(folder.get());
    if (!mount) throw FileError::fromErrno(shown, errno);
    if (!platform::sameMount(*mount, walk.root)) throw otherFileSystem(shown);
    bool emptied = true;
    for (const auto& child : namesIn(folder.get(), shown, walk)) {
        if (walk.stopNow()) return false;
        try {
            if (!removeBelow(folder.get(), child, shown / child, std::nullopt, depth + 1, walk)) emptied = false;
        } catch (const LocalizedError& error) {
            walk.leave(error);
            emptied = false;
        }
    }
    // A folder holding what was left stays; what was left is named already.
    if (!emptied || walk.stopNow()) return false;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno == ENOTDIR) throw swapped(shown);
    throw FileError::fromErrno(shown, errno);
}

std::string joined(const std::vector<LocalizedError>& errors, bool german) {
    std::string all;
    for (const auto& error : errors) all += (all.empty() ? "" : "\n") + (german ? error.german() : error.english());
    return all;
}

} // namespace

void removeEntry(int parent, const std::string& name, const fs::path& shown,
                 const std::optional<FileIdentity>& expected, const Step& step, StopToken stop) {
    auto root = platform::mountHolding(parent);
    if (!root) throw FileError::fromErrno(shown, errno);
    Walk walk{step, std::move(stop), *root, {}, nullptr, false};
    try {
        removeBelow(parent, name, shown, expected, 0, walk);
    } catch (const LocalizedError& error) {
        walk.leave(error);
    }
    if (walk.stopped) {
        walk.left.push_back(LocalizedError("Cut off: Brindlewick was stopped while it removed “" + shown.string() +
                                               "” – what was not yet removed of it is still there.",
                                           "Abgebrochen: Brindlewick wurde beendet, während es „" + shown.string() +
                                               "“ entfernte – was davon noch nicht entfernt war, ist noch da."));
        throw Stopped(joined(walk.left, false), joined(walk.left, true));
    }
    if (walk.left.size() == 1) std::rethrow_exception(walk.first);
    if (!walk.left.empty()) throw LocalizedError(joined(walk.left, false), joined(walk.left, true));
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
