#pragma once
// `unused`: packages that, by every sign that can be read, have not been used for a long time (the removal
// candidates of the usage analysis), as a table or as the UsageReport. Reads only.
#include <string>

#include "models/util/Dates.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;
struct UsageEntry;

namespace UnusedText {
// The Last used cell: the last use relative to `now` in the tool's language; without one "in history" for
// an undated shell-history hit, "never" for no use recorded, "–" otherwise.
std::string lastUsed(const UsageEntry& entry, Date now);
} // namespace UnusedText

void registerUnusedCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
