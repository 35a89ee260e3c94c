#pragma once
// Whether the user may change things at a path: the decision between running a manager as the user and
// asking for administrator rights.
#include <filesystem>

namespace brindlewick::WriteAccess {

// Whether the current user may create or change things at `path`, judged by its nearest existing ancestor
// ("/" when none exists). Never fails.
bool isWritable(const std::filesystem::path& path);

} // namespace brindlewick::WriteAccess
