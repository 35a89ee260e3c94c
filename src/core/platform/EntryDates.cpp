#include "core/platform/EntryDates.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace brindlewick::platform {

std::optional<Date> creationDate(const std::filesystem::path& path, bool followLinks) {
#if defined(__APPLE__)
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return std::nullopt;
    return dates::fromSeconds(info.st_birthtimespec.tv_sec, info.st_birthtimespec.tv_nsec);
#elif defined(STATX_BTIME)
    struct statx info {};
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BTIME, &info) != 0) return std::nullopt;
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return dates::fromSeconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
#else
    (void)path;
    (void)followLinks;
    return std::nullopt;
#endif
}

std::optional<Date> modificationDate(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
#if defined(__APPLE__)
    const struct timespec& changed = info.st_mtimespec;
#else
    const struct timespec& changed = info.st_mtim;
#endif
    return dates::fromSeconds(changed.tv_sec, changed.tv_nsec);
}

} // namespace brindlewick::platform
