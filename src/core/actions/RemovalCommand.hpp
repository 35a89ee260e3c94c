#pragma once
// The argument vector of `/bin/rm` in a planned removal. The removals in the home folder are done by the
// tool itself (TreeRemoval), which never leaves the mount it starts on; a root removal is done by the real
// rm under sudo, which crosses into a mounted file system unless told not to, and each rm is told in its own
// way: the BSD rm of macOS by -x ("do not cross mount points"), GNU rm by --one-file-system.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/process/CommandArguments.hpp"

namespace brindlewick::RemovalCommand {

enum class Flavour { bsd, gnu };

// The rm of this system: BSD's on macOS, GNU's elsewhere.
Flavour ofThisSystem();

// "-rf", then for a removal that stays on the file system of each operand the flavour's option for it
// ("-x" or "--one-file-system"), "--" and the operands.
CommandArguments arguments(const std::vector<Operand>& operands, Flavour flavour);
// "-rf", "--" and the operands: for a removal the tool does itself, which keeps to one file system anyway.
CommandArguments arguments(const std::vector<Operand>& operands);

// Where the operands begin when `arguments` are those of a recursive removal planned above (either flavour,
// or without the option); nothing when they are not.
std::optional<std::size_t> firstOperand(const CommandArguments& arguments);

} // namespace brindlewick::RemovalCommand
