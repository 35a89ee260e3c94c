#pragma once
// The list of fixes the user last saw, so that a fix number means the fix the list showed under it. `conflicts`
// remembers its list each time it prints one (as a table or as JSON); `conflicts fix <number>` looks the number
// up there and acts only when that fix is still suggested and would still do the same. The fixes are kept
// whole in <configDirectory>/conflict-fixes-shown.json, written atomically (0600 in a 0700 folder).
#include <filesystem>
#include <optional>
#include <vector>

#include "models/ConflictReport.hpp"

namespace brindlewick::ShownFixList {

// Remembers `fixes` in report order, replacing the list shown before. Throws FileError naming the file when it
// cannot be written.
void remember(const std::filesystem::path& configDirectory, const std::vector<ConflictReport::Fix>& fixes);

// The list last remembered; nothing when no list was ever shown. Throws FileError (or a JSON decoding error)
// naming the file when it is there but cannot be read.
std::optional<std::vector<ConflictReport::Fix>> recall(const std::filesystem::path& configDirectory);

// Whether two fixes with one ID would change the same thing: the same file, line and text, package and
// commands. Titles and explanations are left out, since they follow the language of the run.
bool sameChange(const ConflictReport::Fix& shown, const ConflictReport::Fix& now);

} // namespace brindlewick::ShownFixList
