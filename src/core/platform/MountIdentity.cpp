#include "core/platform/MountIdentity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindlewick::platform {

namespace {

// The number of the mount holding the entry (`name` empty: the open file itself); nothing where the system
// does not tell it (macOS; a Linux kernel before 5.8, where statx has no mount number), and then the device
// alone decides, as it does for `rm --one-file-system`.
std::optional<std::uint64_t> mountNumber(int folder, const std::string& name) {
#if defined(__linux__) && defined(STATX_MNT_ID)
    int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
    struct statx info{};
    if (::statx(folder, name.c_str(), flags, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    return std::nullopt;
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
    struct stat status{};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return MountIdentity{static_cast<std::uint64_t>(status.st_dev), mountNumber(descriptor, "")};
}

std::optional<MountIdentity> mountHolding(int folder, const std::string& name) {
    struct stat status{};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return MountIdentity{static_cast<std::uint64_t>(status.st_dev), mountNumber(folder, name)};
}

} // namespace brindlewick::platform
