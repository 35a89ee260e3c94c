/*
 * Compares the paths as text, without asking the file system.
 */
#include "core/platform/FileNames.hpp"

#include "models/util/Text.hpp"

namespace brindlewick::platform {

#ifdef __APPLE__
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
    return text::compareCaseInsensitive(a.native(), b.native()) == 0;
}
#else
// Compares element by element: "a//b" equals "a/b", but "a/./b" does not.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }
#endif

} // namespace brindlewick::platform
