/*
 * Checks, moves and removes a planned item through open folder descriptors, so that the folders on
 * the way are not resolved afresh between check and act. problem(), moveToTrash() and remove()
 * take the same route: hasItemName() vets the path's form, trustedFolder() picks where the walk
 * starts, ConfinedFolder::open() walks down from there, and checkIn() compares the entry found
 * with the planned identity. The act then names the item relative to the descriptor still held.
 * problem() turns refusals into text, the other two throw them.
 */
#include "core/util/ConfinedPath.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/NoReplaceRename.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/util/TreeRemoval.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// Compared by component and without touching the disk: against /home/a, /home/a/x gives “x” and
// /home/a itself “.”, both accepted, while /home/ab gives “../ab” and is refused. A relative path
// against an absolute one gives an empty result, refused too.
bool isBelowOrSame(const fs::path& path, const fs::path& folder) {
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// A folder on the way that is not there at all (rather than a link or a file in its place).
struct FolderGone : LocalizedError {
    using LocalizedError::LocalizedError;
};

LocalizedError linkOnTheWay(const fs::path& where) {
    return LocalizedError("“" + where.string() + "” is a link or no folder any more – nothing was changed there.",
                          "„" + where.string() +
                              "“ ist ein Verweis oder kein Ordner mehr – dort wurde nichts geändert.");
}

std::optional<FileIdentity> identityIn(int folder, const std::string& name) {
    struct stat status{};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace

// Uses lstat, so a link is recorded as itself, not as what it leads to.
ActedPath ActedPath::observed(const fs::path& path) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) return {path, std::nullopt};
    return {path, FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

ConfinedFolder ConfinedFolder::open(const fs::path& folder, const fs::path& trusted) {
    if (!folder.is_absolute() || !trusted.is_absolute() || !isBelowOrSame(folder, trusted)) throw linkOnTheWay(folder);
    std::error_code error;
    fs::path start = fs::canonical(trusted, error);
    if (error) throw linkOnTheWay(trusted);
    FileDescriptor fd(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && (errno == EACCES || errno == EPERM)) throw FileError::fromErrno(trusted, errno);
    if (!fd) throw linkOnTheWay(trusted);
    ConfinedFolder current(std::move(fd));
    fs::path reached = trusted.lexically_normal();
    // From /home/a to /home/a/x/y the parts are x and y; the same folder gives only “.”, which is
    // skipped.
    for (const auto& part : folder.lexically_normal().lexically_relative(trusted.lexically_normal())) {
        if (part.empty() || part == ".") continue;
        reached /= part;
        // Opened relative to the folder already held, so swapping one passed earlier cannot divert
        // the walk. A link here fails the open and ends in the refusal below.
        FileDescriptor next(::openat(current.fd_.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A missing folder gets its own type, since a removal may count it as done, while a link
        // or a file in its place stays an error.
        if (!next && errno == ENOENT) {
            auto error = linkOnTheWay(reached);
            throw FolderGone(error.english(), error.german());
        }
        if (!next && (errno == EACCES || errno == EPERM)) throw FileError::fromErrno(reached, errno);
        if (!next) throw linkOnTheWay(reached);
        // The move closes the folder just left.
        current.fd_ = std::move(next);
    }
    return current;
}

fs::path ConfinedPaths::trustedFolder(const fs::path& path, const fs::path& home) {
    // The item's folder is tested, not the item: for the home folder itself the walk starts at
    // “/”.
    if (!home.empty() && home.is_absolute() && isBelowOrSame(path.parent_path(), home)) return home.lexically_normal();
    return "/";
}

namespace {

// The item's folder, opened without a link on the way, and the problem with the item in it.
std::optional<LocalizedError> checkIn(const ConfinedFolder& folder, const ActedPath& item, bool mayBeGone = false) {
    std::string name = item.path.filename().string();
    auto now = identityIn(folder.descriptor(), name);
    std::string shown = item.path.string();
    if (!now && mayBeGone) return std::nullopt;
    if (!now)
        return LocalizedError("“" + shown + "” is no longer there – nothing was changed.",
                              "„" + shown + "“ ist nicht mehr da – nichts wurde geändert.");
    // A name alone does not prove it is the same file, so device and inode must match; an item
    // planned without an identity passes on its name.
    if (item.identity && *item.identity != *now)
        return LocalizedError(
            "“" + shown + "” was replaced by another file since it was planned – nothing was changed.",
            "„" + shown + "“ wurde seit der Planung durch eine andere Datei ersetzt – nichts wurde geändert.");
    return std::nullopt;
}

bool hasItemName(const fs::path& path) {
    std::string name = path.filename().string();
    // The normal form must equal the path: /a/../b is refused because its normal form is /b, and
    // /a/b/ because its last name is empty.
    return path.is_absolute() && !name.empty() && name != "." && name != ".." && path.lexically_normal() == path;
}

} // namespace

std::optional<std::string> ConfinedPaths::problem(const ActedPath& item, const fs::path& home, bool mayBeGone) {
    if (!hasItemName(item.path)) return linkOnTheWay(item.path).message();
    try {
        auto folder = ConfinedFolder::open(item.path.parent_path(), trustedFolder(item.path, home));
        if (auto refusal = checkIn(folder, item, mayBeGone)) return refusal->message();
        return std::nullopt;
    } catch (const FolderGone& error) {
        // Caught before LocalizedError, its base, which would otherwise take it and report a
        // folder that may be gone.
        if (mayBeGone) return std::nullopt;
        return error.message();
    } catch (const LocalizedError& error) {
        return error.message();
    }
}

fs::path ConfinedPaths::moveToTrash(const ActedPath& item, const fs::path& destination, const fs::path& home,
                                    std::chrono::system_clock::time_point now) {
    if (!hasItemName(item.path)) throw linkOnTheWay(item.path);
    if (!hasItemName(destination) || !hasItemName(destination.parent_path())) throw linkOnTheWay(destination);
    auto from = ConfinedFolder::open(item.path.parent_path(), trustedFolder(item.path, home));
    if (auto refusal = checkIn(from, item)) throw *refusal;
    // The Trash itself cannot be opened; it is named relative to its parent folder, which can. Only the rename
    // below resolves that one name, right after it was found to be a folder and no link.
    fs::path trash = destination.parent_path();
    auto parent = ConfinedFolder::open(trash.parent_path(), trustedFolder(trash, home));
    struct stat status{};
    if (::fstatat(parent.descriptor(), trash.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == EACCES || errno == EPERM) throw FileError::fromErrno(trash, errno);
        throw linkOnTheWay(trash);
    }
    // The look-up above did not follow links, so a link to a folder fails this test as well.
    if (!S_ISDIR(status.st_mode)) throw linkOnTheWay(trash);
    std::string name = item.path.filename().string();
    std::string first = destination.filename().string();
    // Bounded: a name taken a hundred times over is no longer a coincidence of timing.
    for (int counter = 0; counter < 100; ++counter) {
        // The first round tries the planned name, rounds 1 to 99 ask for another; one equal to the
        // planned name is skipped, having been tried already.
        std::string chosen = counter == 0 ? first : TrashDestination::choice(name, now, counter);
        if (counter > 0 && chosen == first) continue;
        // For a Trash folder T and a name x this is T/x, resolved from the parent's descriptor.
        std::string relative = trash.filename().string() + "/" + chosen;
        if (renameWithoutReplacing(from.descriptor(), name, parent.descriptor(), relative, item.path))
            return trash / chosen;
    }
    throw FileError(item.path, "no free name for it in the Trash", "kein freier Name dafür im Papierkorb");
}

void ConfinedPaths::remove(const ActedPath& item, const fs::path& home,
                           const std::function<void(const fs::path&)>& step, StopToken stop) {
    if (!hasItemName(item.path)) throw linkOnTheWay(item.path);
    std::optional<ConfinedFolder> folder;
    try {
        folder.emplace(ConfinedFolder::open(item.path.parent_path(), trustedFolder(item.path, home)));
    } catch (const FolderGone&) {
        return;
    }
    // An absent item passes this check and ends at the missing identity below.
    if (auto refusal = checkIn(*folder, item, true)) throw *refusal;
    std::string name = item.path.filename().string();
    // The file checked is the file removed: a swap after the check is found by the removal itself.
    auto identity = item.identity ? item.identity : identityIn(folder->descriptor(), name);
    if (!identity) return;
    TreeRemoval::removeEntry(folder->descriptor(), name, item.path, identity, step, std::move(stop));
}

} // namespace brindlewick
