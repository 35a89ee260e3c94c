#include "core/usage/AllocatedBytes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/FileDescriptor.hpp"

namespace brindlewick::AllocatedBytes {

namespace {

std::int64_t blocksOf(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Sums below the open folder `folder`. `everything`: every entry counts, else regular files only. Entries
// that vanish or cannot be examined are passed over.
std::int64_t walk(FileDescriptor folder, bool everything, const StopToken& stop) {
    DIR* listing = ::fdopendir(folder.get());
    if (listing == nullptr) return 0;
    folder.release(); // the listing owns it now
    std::int64_t total = 0;
    while (!stop.stopRequested()) {
        dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (everything) total += blocksOf(info);
            FileDescriptor child(::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child) total += walk(std::move(child), everything, stop);
        } else if (everything || S_ISREG(info.st_mode)) {
            total += blocksOf(info);
        }
    }
    ::closedir(listing);
    return total;
}

} // namespace

std::optional<std::int64_t> ofRegularFiles(const std::filesystem::path& path, StopToken stop) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return blocksOf(info);
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return walk(std::move(folder), false, stop);
}

std::int64_t ofEverything(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    std::int64_t total = blocksOf(info);
    if (!S_ISDIR(info.st_mode)) return total;
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return total;
    return total + walk(std::move(folder), true, {});
}

} // namespace brindlewick::AllocatedBytes
