#pragma once
// `disk`: how much disk space each package manager takes (installed packages, older versions, caches), as a
// table with a bar per manager and optionally every cache folder, or as the DiskUsageReport. Reads only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/output/Terminal.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

struct DiskUsageReport;

namespace DiskText {
// The table of a report with at least one manager (a bar per manager on the scale of the first, largest
// one), with `caches` every cache folder, then the totals line and, when a manager has packages without a
// known folder, the hint for the "*" after their bytes; each line ends with a line break.
std::string render(const DiskUsageReport& report, const std::filesystem::path& home, bool caches,
                   std::optional<int> width, bool colors, Terminal::ColorDepth depth);
// The bar of a manager on a scale of 24 cells whose full length is `fullLength` (at least 1): "█" for the
// installed packages, then "░" for what cleaning up could free, each share rounded half away from zero and at
// least one cell when above 0, the light cells cut so that the bar never exceeds 24 cells.
std::string bar(std::int64_t packagesBytes, std::int64_t reclaimableBytes, std::int64_t fullLength);
// The path with the home folder at its start replaced by "~".
std::string abbreviated(const std::string& path, const std::filesystem::path& home);
// The line that names a folder that could not be read whole, so that its size is the least it takes.
std::string unreadNote(const std::string& path);
} // namespace DiskText

void registerDiskCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
