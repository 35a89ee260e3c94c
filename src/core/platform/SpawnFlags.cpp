/*
 * Keeps the platform's spawn flags in one place; callers combine them into their posix_spawn
 * attributes.
 */
#include "core/platform/SpawnFlags.hpp"

#include <spawn.h>

namespace brindlewick::platform {

#ifdef __APPLE__
short extraSpawnFlags() { return POSIX_SPAWN_CLOEXEC_DEFAULT; }
#else
short extraSpawnFlags() { return 0; }
#endif

short newSessionSpawnFlag() { return POSIX_SPAWN_SETSID; }

} // namespace brindlewick::platform
