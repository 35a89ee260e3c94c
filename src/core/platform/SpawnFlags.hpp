#pragma once
// Extra posix_spawn flags of the platform.
namespace brindlewick::platform {

// POSIX_SPAWN_CLOEXEC_DEFAULT on macOS (only the descriptors named in the file actions reach the child);
// 0 elsewhere, where every descriptor of ours is opened close-on-exec.
short extraSpawnFlags();

// The posix_spawn flag that starts the child in a new session without a controlling terminal
// (POSIX_SPAWN_SETSID, known to macOS and to the C libraries of other systems).
short newSessionSpawnFlag();

} // namespace brindlewick::platform
