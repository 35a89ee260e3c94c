#pragma once
// `cleanup`: shows how large the managers' cache folders are, then runs every available manager's own
// clean-up commands (orphaned dependencies, old versions, downloaded caches) as one action with a summary
// and a history entry; `--sizes` only shows the folders. Deletes nothing itself.
#include <string>

#include "core/output/Terminal.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;
struct CacheSizes;

namespace CleanupText {
// "No caches found." without entries; else the heading "Caches (<total>)", one line per entry (size cut or
// filled to 9 characters, manager, label, dim path) and, when the npx cache is among them, the hint that
// cleanup leaves it alone. No final line break.
std::string render(const CacheSizes& sizes, bool colors, Terminal::ColorDepth depth);
} // namespace CleanupText

void registerCleanupCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
