/*
 * Asks the system for the path of the running program and turns any failure into an empty result
 * instead of an exception.
 */
#include "core/platform/OwnExecutable.hpp"

#ifdef __APPLE__
#include <cstdint>
#include <mach-o/dyld.h>
#include <vector>
#endif

namespace brindlewick::platform {

std::optional<std::filesystem::path> ownExecutable() {
    std::error_code error;
#ifdef __APPLE__
    std::uint32_t size = 0;
    // With no buffer this call only stores the needed size, so the second one has room for the
    // path.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
    auto path = std::filesystem::canonical(buffer.data(), error);
#else
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    if (error || path.empty()) return std::nullopt;
    return path;
}

} // namespace brindlewick::platform
