/*
 * Picks a path in the home folder's .Trash for a file, keeping its name when that is free and
 * otherwise putting a local time stamp between stem and extension.
 */
#include "core/scanner/TrashDestination.hpp"

#include <ctime>

namespace brindlewick {

namespace fs = std::filesystem;

fs::path TrashDestination::path(const fs::path& file, Date now, const fs::path& home) {
    fs::path trash = home / ".Trash";
    fs::path name = file.filename();
    fs::path plain = trash / name;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link in the Trash still counts as a
    // taken name.
    if (!fs::exists(fs::symlink_status(plain, error))) return plain;

    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    std::string result = name.stem().string() + " " + stamp;
    if (name.has_extension()) result += name.extension().string();
    return trash / result;
}

} // namespace brindlewick
