#pragma once
// The file of the program this process runs: the tool re-runs itself for `resume` and names itself in the
// password helper. Nothing when the system cannot tell.
#include <filesystem>
#include <optional>

namespace brindlewick::platform {

std::optional<std::filesystem::path> ownExecutable();

} // namespace brindlewick::platform
