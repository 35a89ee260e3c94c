#pragma once
// Where a file moved to the user's Trash lands, and the command that moves it. Only the name is chosen here;
// nothing is created or moved.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/process/CommandArguments.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick::TrashDestination {

// The program every move into the Trash runs: a fixed path, never one found through PATH, because the move
// may run with administrator rights.
inline constexpr const char* mover = "/bin/mv";

// "<home>/.Trash/<file name>"; when something of that name is there already (or `reserved` holds it),
// "<home>/.Trash/<name without extension> <yyyy-MM-dd HH.mm.ss>" in the local time zone, followed by "." and
// the extension when the file has one; when that is taken too, the same with " 2", " 3" … after the time.
// With `reserved`, the chosen path is added to it, so that several moves planned before any of them runs
// never aim at the same name.
std::filesystem::path path(const std::filesystem::path& file, Date now, const std::filesystem::path& home,
                           std::set<std::filesystem::path>* reserved = nullptr);

// The file name of path()'s `counter`-th choice for a file named `name`: 0 is the name itself, 1 the name with
// `now`, 2 and on the name with `now` and the counter. A move that finds its planned name taken tries these in
// turn instead of looking into the Trash, which it may be allowed to write but not to read.
std::string choice(const std::filesystem::path& name, Date now, int counter);

// The arguments of `mover` that move `file` to `destination` without ever replacing an entry there ("-n").
// Both must be absolute paths (Operand::path; the error otherwise).
CommandArguments moveArguments(const std::filesystem::path& file, const std::filesystem::path& destination);

// "“<file>” was not moved to the Trash: “<destination>” is taken." in the current language.
std::string takenMessage(const std::string& file, const std::string& destination);

// `mv -n` ends with exit code 0 also when it skipped the move because the destination was taken (by
// something that appeared after the name was chosen). For a command of `mover` with moveArguments: the
// failure message (takenMessage) when the item is still in place; nothing when it left its place, which after
// `mv -n` ended with 0 means the rename (or copy) was done, and nothing for any other command. The
// destination is never looked at: the Trash may be written but not read.
std::optional<std::string> unmoved(const std::filesystem::path& executable, const CommandArguments& arguments);

} // namespace brindlewick::TrashDestination
