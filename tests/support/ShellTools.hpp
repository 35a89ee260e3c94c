#pragma once
// Fake programs are shell scripts that need a few system utilities (cat, sleep) on the PATH their runner
// hands them. Scans build that PATH from the context alone, and a context must never reach the machine's
// real package managers, so tests put links to just these utilities into a folder of their own.
#include <filesystem>
#include <string>

namespace brindlewick::testing {

// Creates `folder` with links to the utilities fake programs use and returns it.
std::filesystem::path linkShellTools(const std::filesystem::path& folder);

// "<bin>:<tools>" with the tools linked into <dir>/tools.
std::string fakeProgramPath(const std::filesystem::path& dir);

} // namespace brindlewick::testing
