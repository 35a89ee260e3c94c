/*
 * Collects the machine's facts from system calls, each with a fallback that ends in an empty text.
 */
#include "core/platform/HostFacts.hpp"

#include <array>

#include <sys/utsname.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/sysctl.h>
#endif

namespace brindlewick::platform {

std::string operatingSystemRelease() {
#ifdef __APPLE__
    std::array<char, 256> buffer{};
    std::size_t size = buffer.size();
    // A failed query falls through to uname, so macOS then reports its kernel release.
    if (::sysctlbyname("kern.osproductversion", buffer.data(), &size, nullptr, 0) == 0) return buffer.data();
#endif
    struct utsname names{};
    if (::uname(&names) == 0) return names.release;
    return {};
}

namespace {

std::string hostName() {
    std::array<char, 256> buffer{};
    // The last byte is held back and stays zero, so that even a cut name is terminated.
    if (::gethostname(buffer.data(), buffer.size() - 1) == 0) return buffer.data();
    struct utsname names{};
    if (::uname(&names) == 0) return names.nodename;
    return {};
}

} // namespace

HostInfo currentHost() {
    return {hostName(), HostInfo::versionText(operatingSystemRelease()), HostInfo::buildArchitecture()};
}

} // namespace brindlewick::platform
