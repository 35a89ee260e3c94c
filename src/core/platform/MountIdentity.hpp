#pragma once
// Which mount a file lies on, for a recursive removal that must keep to the mount it starts on. The device
// alone does not tell: a folder of the same disk bind-mounted elsewhere (Linux) has the device of that disk.
// Linux numbers each mount, and that number tells such a mount apart; macOS has no bind mounts, and there
// the device suffices.
#include <cstdint>
#include <optional>
#include <string>

namespace brindlewick::platform {

struct MountIdentity {
    // The device, as `stat` reports it (st_dev).
    std::uint64_t device = 0;
    // The mount's number where the system tells it (Linux: statx since 5.8); absent on macOS and older
    // kernels.
    std::optional<std::uint64_t> mount;
};

// Whether two files lie on the same mount: the same device and, where either carries a mount's number, the
// same number. One that carries a number beside one that does not is not taken for the same mount.
bool sameMount(const MountIdentity& first, const MountIdentity& second);

// The mount holding the open file or folder `descriptor`. Nothing (errno set) when it cannot be looked at.
std::optional<MountIdentity> mountHolding(int descriptor);

// The mount holding the entry `name` of the open folder `folder`, a link taken as itself: for a mount point
// the mount on it. Its number only where statx tells it. Nothing (errno set) when the entry cannot be looked
// at.
std::optional<MountIdentity> mountHolding(int folder, const std::string& name);

} // namespace brindlewick::platform
