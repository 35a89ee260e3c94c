#include "core/platform/EntryDates.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace brindlewick::platform {

std::optional<Date> entryCreationDate(const std::filesystem::path& path) {
#if defined(__APPLE__)
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    auto since = std::chrono::seconds(info.st_birthtimespec.tv_sec) +
                 std::chrono::nanoseconds(info.st_birthtimespec.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(since));
#elif defined(STATX_BTIME)
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    auto since = std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(since));
#else
    (void)path;
    return std::nullopt;
#endif
}

} // namespace brindlewick::platform
