/*
 * Reads the start time from the kernel, as a structure on macOS and by scanning text elsewhere.
 */
#include "core/platform/BootTime.hpp"

#ifdef __APPLE__
#include <sys/sysctl.h>
#include <sys/time.h>
#else
#include <fstream>
#include <string>
#endif

namespace brindlewick::platform {

std::optional<Date> bootTime() {
#ifdef __APPLE__
    int name[2] = {CTL_KERN, KERN_BOOTTIME};
    struct timeval boot{};
    size_t size = sizeof(boot);
    if (::sysctl(name, 2, &boot, &size, nullptr, 0) != 0) return std::nullopt;
    // Microseconds become nanoseconds, widened to 64 bits before the multiplication.
    return dates::fromSeconds(boot.tv_sec, static_cast<std::int64_t>(boot.tv_usec) * 1000);
#else
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key) {
        if (key == "btime") {
            long long seconds = 0;
            if (stat >> seconds) return dates::fromSeconds(seconds);
            return std::nullopt;
        }
        // Skips the line's remaining words, so that the next read gets the first word of a line
        // and not a value.
        std::string rest;
        std::getline(stat, rest);
    }
    return std::nullopt;
#endif
}

} // namespace brindlewick::platform
