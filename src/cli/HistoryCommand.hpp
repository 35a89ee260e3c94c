#pragma once
// `history` (`list`, the default; `show <id>`; `clear`): what the history store recorded, as a table, one
// entry with its complete log, or deleted after a confirmation. The commands only read or delete.
#include <string>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "models/HistoryEntry.hpp"

namespace brindlewick {

class CommandLine;

namespace HistoryText {
// The Changes cell of one entry: its first four version changes ("<id> <before> → <after>", "–" for a
// missing version) and " +<rest>", or the succeeded then failed IDs when it recorded no change.
std::string changes(const HistoryEntry& entry);
} // namespace HistoryText

void registerHistoryCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
