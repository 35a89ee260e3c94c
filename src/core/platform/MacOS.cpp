/*
 * Settles the answer at compile time, so each build returns a constant.
 */
#include "core/platform/MacOS.hpp"

namespace brindlewick::platform {

#ifdef __APPLE__
bool isMacOS() { return true; }
#else
bool isMacOS() { return false; }
#endif

} // namespace brindlewick::platform
