#pragma once
// The lists of fixes the user last saw, one per terminal session, so that a fix number means the fix the list
// that terminal showed under it. `conflicts` remembers its list each time it prints one for a person (never
// its JSON, whose readers use the fixes' IDs); `conflicts fix <number>` looks the number up in the list of its
// own session and acts only when that fix is still suggested and would still do the same. The lists are kept
// whole in <configDirectory>/conflict-fixes-shown.json, written atomically (0600 in a 0700 folder) under the
// file's lock, so two terminals listing at once keep both lists. The newest `keptSessions` are kept.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/ConflictReport.hpp"

namespace brindlewick::ShownFixList {

inline constexpr std::size_t keptSessions = 32;

// Remembers `fixes` in report order as the list `session` (TerminalFacts::session) showed, replacing what
// that session showed before; the lists of other sessions stay. A file written in the form of old releases
// (one list of no session) is replaced: no session can claim it. Throws FileError naming the file when it
// cannot be read or written: a damaged file is neither read as empty nor written over.
void remember(const std::filesystem::path& configDirectory, const std::string& session,
              const std::vector<ConflictReport::Fix>& fixes);

// The list `session` showed last; nothing when it never showed one (or only an old release did). Throws
// FileError naming the file when it is there but cannot be read.
std::optional<std::vector<ConflictReport::Fix>> recall(const std::filesystem::path& configDirectory,
                                                       const std::string& session);

// Whether two fixes with one ID would change the same thing: the same file, line and text, package and
// commands. Titles and explanations are left out, since they follow the language of the run.
bool sameChange(const ConflictReport::Fix& shown, const ConflictReport::Fix& now);

} // namespace brindlewick::ShownFixList
