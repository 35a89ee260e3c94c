#pragma once
// Whether two paths name the same entry as far as the file system's name comparison goes.
#include <filesystem>

namespace brindlewick::platform {

// True when `a` and `b` are one name to the file system: on macOS, whose default volume (APFS) ignores letter
// case, "Foo.app" and "foo.APP" are one name; elsewhere only equal paths are.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace brindlewick::platform
