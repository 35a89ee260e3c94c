#include "core/platform/MountIdentity.hpp"

#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindlewick::platform {

namespace {

// The number of the mount holding the entry (`name` empty: the open file itself); nothing where the system
// does not tell it. The fallback for a kernel before statx's mount number reads the "mnt_id:" line of the
// descriptor's fdinfo, a few hundred bytes.
std::optional<std::uint64_t> mountNumber(int folder, const std::string& name) {
#if defined(__linux__) && defined(STATX_MNT_ID)
    int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
    struct statx info {};
    if (::statx(folder, name.c_str(), flags, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    if (!name.empty()) return std::nullopt;
    std::string file = "/proc/self/fdinfo/" + std::to_string(folder);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[4096];
    ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(length));
    std::size_t at = text.find("mnt_id:");
    if (at == std::string_view::npos) return std::nullopt;
    at = text.find_first_not_of(" \t", at + 7);
    if (at == std::string_view::npos) return std::nullopt;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() + at) return std::nullopt;
    return number;
#else
    (void)folder;
    (void)name;
    return std::nullopt;
#endif
}

} // namespace

bool sameMount(const MountIdentity& first, const MountIdentity& second) {
    return first.device == second.device && first.mount == second.mount;
}

std::optional<MountIdentity> mountHolding(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return MountIdentity{static_cast<std::uint64_t>(status.st_dev), mountNumber(descriptor, "")};
}

std::optional<MountIdentity> mountHolding(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return MountIdentity{static_cast<std::uint64_t>(status.st_dev), mountNumber(folder, name)};
}

} // namespace brindlewick::platform
