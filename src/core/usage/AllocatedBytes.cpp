/*
 * Adds up the disk blocks that a path occupies, for callers that want regular files only or every
 * entry. The public functions examine the path itself, open it when it is a folder and pass the
 * descriptor to walk, which calls itself for each subfolder. They differ in whether a link at the
 * path is resolved and in how a failure is told: no value, or a result marked incomplete.
 */
#include "core/usage/AllocatedBytes.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/FileDescriptor.hpp"
#include "models/L10n.hpp"

namespace brindlewick::AllocatedBytes {

namespace {

// st_blocks counts units of 512 bytes whatever the file system's own block size is, so a one-byte
// file that holds 8 blocks gives 4096.
std::int64_t blocksOf(const struct stat& info) { return static_cast<std::int64_t>(info.st_blocks) * 512; }

// Sums below the open folder `folder`. `everything`: every entry counts, else regular files only. Entries
// that vanish or cannot be examined are passed over; one that is there but could not be examined or opened
// clears `complete` when given.
std::int64_t walk(FileDescriptor folder, bool everything, const StopToken& stop, bool* complete = nullptr) {
    // Reads errno, so it has to run straight after the call that failed. ENOENT means the entry
    // vanished during the walk, which leaves the sum complete.
    auto missed = [complete] {
        if (complete && errno != ENOENT) *complete = false;
    };
    DIR* listing = ::fdopendir(folder.get());
    if (listing == nullptr) {
        missed();
        return 0;
    }
    // Released only after fdopendir has succeeded; before that the descriptor still belongs to
    // folder. From here on closedir closes it, and the loop gets it back through dirfd.
    folder.release(); // the listing owns it now
    std::int64_t total = 0;
    while (!stop.stopRequested()) {
        dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        // Skips "." and "..": following them would count the folder again and climb out of the
        // tree.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat info{};
        if (::fstatat(::dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            missed();
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (everything) total += blocksOf(info);
            // O_NOFOLLOW makes the open fail if the folder was replaced by a link after fstatat
            // looked at it, so the walk stays inside the tree.
            FileDescriptor child(::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child)
                total += walk(std::move(child), everything, stop, complete);
            else
                missed();
        } else if (everything || S_ISREG(info.st_mode)) {
            total += blocksOf(info);
        }
    }
    ::closedir(listing);
    return total;
}

} // namespace

std::optional<std::int64_t> ofRegularFiles(const std::filesystem::path& path, StopToken stop) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return blocksOf(info);
    // No O_NOFOLLOW here, in keeping with stat above: a link at the path itself is resolved.
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return walk(std::move(folder), false, stop);
}

std::optional<Measured> measureRegularFiles(const std::filesystem::path& path, StopToken stop) {
    Measured measured;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        // Only a missing path gives no value. Any other error, such as EACCES, gives 0 bytes
        // marked incomplete, so the caller can tell "not there" from "not readable".
        if (errno == ENOENT) return std::nullopt;
        measured.complete = false;
        return measured;
    }
    if (!S_ISDIR(info.st_mode)) {
        measured.bytes = blocksOf(info);
        return measured;
    }
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        measured.complete = false;
        return measured;
    }
    measured.bytes = walk(std::move(folder), false, stop, &measured.complete);
    return measured;
}

std::string incompleteError() {
    return tr("not everything inside could be read – it takes at least this much",
              "nicht alles darin ließ sich lesen – es belegt mindestens so viel");
}

// The text goes into both wordings as it stands, so a caller with several folders joins them
// first.
std::string incompleteError(const std::string& folders) {
    return tr("not everything in " + folders + " could be read – it takes at least this much",
              folders + " ließ sich nicht ganz lesen – es belegt mindestens so viel");
}

std::int64_t ofEverything(const std::filesystem::path& path) { return measureEverything(path).bytes; }

Measured measureEverything(const std::filesystem::path& path) {
    Measured measured;
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing entry occupies nothing, so 0 bytes is then the complete answer.
        measured.complete = errno == ENOENT;
        return measured;
    }
    // The entry's own blocks are added here because walk counts only what lies below the folder it
    // is given.
    measured.bytes = blocksOf(info);
    if (!S_ISDIR(info.st_mode)) return measured;
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        measured.complete = false;
        return measured;
    }
    measured.bytes += walk(std::move(folder), true, {}, &measured.complete);
    return measured;
}

} // namespace brindlewick::AllocatedBytes
