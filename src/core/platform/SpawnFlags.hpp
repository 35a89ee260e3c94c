#pragma once
// Extra posix_spawn flags of the platform.
namespace brindlewick::platform {

// POSIX_SPAWN_CLOEXEC_DEFAULT on macOS (only the descriptors named in the file actions reach the child);
// 0 elsewhere, where every descriptor of ours is opened close-on-exec.
short extraSpawnFlags();

} // namespace brindlewick::platform
