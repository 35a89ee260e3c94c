/*
 * Tells whether a path can be written even if it does not exist yet, by asking access() about its
 * nearest existing ancestor.
 */
#include "core/privileges/WriteAccess.hpp"

#include <system_error>
#include <unistd.h>

namespace brindlewick {

bool WriteAccess::isWritable(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path current = path.empty() ? fs::path("/") : path;
    std::error_code error;
    // For /opt/a/b where only /opt exists, this steps to /opt/a and stops at /opt.
    while (!fs::exists(current, error) && current != current.root_path() && current.has_parent_path()) {
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = parent;
    }
    if (!fs::exists(current, error)) current = "/";
    return ::access(current.c_str(), W_OK) == 0;
}

} // namespace brindlewick
