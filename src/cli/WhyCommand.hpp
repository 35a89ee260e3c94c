#pragma once
// `why <id>`: which installed packages need a package, level by level up to the ones installed on purpose,
// as a text tree or as the JSON tree.
#include <string>

#include "core/output/Terminal.hpp"
#include "models/WhyReport.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerWhyCommand(CommandLine& commandLine, cli::App& root);

namespace Why {
// The text tree: the top's ID in bold, its dependents under it with branch characters, then the packages
// installed on purpose that need it ("Needed because of: …"). Lines joined by line breaks, no final one.
// Texts from the managers have their control characters removed.
std::string render(const WhyNode& root, bool colors, Terminal::ColorDepth depth);
} // namespace Why

} // namespace brindlewick
