#pragma once
// `compare`: what differs between two package lists. Two files with each other; one file with this Mac; or
// every packfile and Brewfile of a folder with this Mac. Reads only: installs nothing, records nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "core/output/Terminal.hpp"
#include "models/PackfileComparison.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerCompareCommand(CommandLine& commandLine, cli::App& root);

namespace Compare {
// The folder's direct entries that may be package lists: not hidden, and with the extension "json" (any
// case) or a name starting with "Brewfile". Sorted like a file browser does (case-insensitive, digit runs
// by value), stable. Throws std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::filesystem::path> packfiles(const std::filesystem::path& folder);

// One comparison as its text block, lines joined by line breaks, no final one. Texts from the files have
// their control characters removed.
std::string render(const PackfileComparison& comparison, bool colors, Terminal::ColorDepth depth);
} // namespace Compare

} // namespace brindlewick
