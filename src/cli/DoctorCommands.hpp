#pragma once
// `doctor` (default `doctor check`): the health checks of the package managers as a text report or one JSON
// document; `doctor fix <finding>`: checks again and runs the commands of one step of that finding as an
// action (dry run, confirmation, summary, history).
#include <string>
#include <vector>

#include "core/output/Terminal.hpp"
#include "models/DoctorReport.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerDoctorCommand(CommandLine& commandLine, cli::App& root);

namespace DoctorCheck {
// The whole text report, lines joined by line feeds, no line feed at the end. Text from the managers'
// output is shown without terminal control characters. With a width, titles, details, hints and the list
// of checks are wrapped at spaces to it, continued under their first word; commands stay whole, so they
// can be copied.
std::string render(const DoctorReport& report, bool colors, Terminal::ColorDepth depth = Terminal::ColorDepth::basic,
                   std::optional<int> width = std::nullopt);
// The lines shown under a step: a manual step's commands (and the line it adds to a shell file), the tool's
// own install, uninstall, link or managers-install command, or `open` with the quoted address.
std::vector<std::string> howTo(const DoctorReport::Step& step);
} // namespace DoctorCheck

} // namespace brindlewick
