#pragma once
// Paths the user writes with a leading tilde.
#include <filesystem>
#include <string>

namespace brindlewick {

// "~" alone or before "/" becomes homeDirectory; "~name" the home folder of that user from the user
// database. Any other text, and "~name" of an unknown user, is returned as it is.
std::string expandTilde(const std::string& value, const std::filesystem::path& homeDirectory);

} // namespace brindlewick
