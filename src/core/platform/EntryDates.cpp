/*
 * Fetches an entry's metadata with one system call per question and converts the chosen timestamp
 * to a Date. Change and read dates share statDate, while the creation date needs its own call on
 * each platform.
 */
#include "core/platform/EntryDates.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace brindlewick::platform {

namespace {

// The dates `stat` reports: macOS names the fields after the timespec they hold, Linux after the time.
#if defined(__APPLE__)
const struct timespec& lastChange(const struct stat& info) { return info.st_mtimespec; }
const struct timespec& lastRead(const struct stat& info) { return info.st_atimespec; }
#else
// The reference points into info and is valid only as long as that structure lives.
const struct timespec& lastChange(const struct stat& info) { return info.st_mtim; }
const struct timespec& lastRead(const struct stat& info) { return info.st_atim; }
#endif

// The caller picks the timestamp by passing lastChange or lastRead, so both dates treat links and
// failures alike.
std::optional<Date> statDate(const std::filesystem::path& path, const struct timespec& (*field)(const struct stat&)) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const struct timespec& time = field(info);
    return dates::fromSeconds(time.tv_sec, time.tv_nsec);
}

} // namespace

std::optional<Date> creationDate(const std::filesystem::path& path, bool followLinks) {
#if defined(__APPLE__)
    struct stat info{};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return std::nullopt;
    return dates::fromSeconds(info.st_birthtimespec.tv_sec, info.st_birthtimespec.tv_nsec);
#elif defined(STATX_BTIME)
    struct statx info{};
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BTIME, &info) != 0) return std::nullopt;
    // statx can succeed on a file system that keeps no birth time; only the returned mask tells
    // whether stx_btime was filled in.
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return dates::fromSeconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
#else
    (void)path;
    (void)followLinks;
    // Without a system call for the birth time, the answer is nothing for every path.
    return std::nullopt;
#endif
}

std::optional<Date> modificationDate(const std::filesystem::path& path) { return statDate(path, lastChange); }

std::optional<Date> accessDate(const std::filesystem::path& path) { return statDate(path, lastRead); }

} // namespace brindlewick::platform
