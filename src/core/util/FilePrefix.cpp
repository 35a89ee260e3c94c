/*
 * Opens a file, takes what a single read delivers and returns it.
 */
#include "core/util/FilePrefix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/util/FileDescriptor.hpp"

namespace brindlewick::FilePrefix {

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit) {
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor) return std::nullopt;
    std::string buffer(limit, '\0');
    ssize_t count = ::read(descriptor.get(), buffer.data(), limit);
    if (count <= 0) return std::nullopt;
    // The buffer starts at full size, so a 20-byte file read with a limit of 512 is cut to 20.
    buffer.resize(static_cast<std::size_t>(count));
    return buffer;
}

} // namespace brindlewick::FilePrefix
