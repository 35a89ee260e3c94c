#pragma once
// The `managers` group: `managers list` (the default: which package managers are present), `managers
// install` (missing managers from their installer packages or as Homebrew formulae), `managers instances`
// (every Python, Ruby, Node and Homebrew on the Mac) and `managers remove` (MacPorts, an Intel Homebrew or
// pipx, completely).
#include <string>

#include "core/setup/ManagerRemoval.hpp"
#include "models/ManagerInstances.hpp"
#include "models/ManagerRemovalPlan.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;
struct Context;

void registerManagersCommand(CommandLine& commandLine, cli::App& root);

namespace ManagersText {
// The text view of `managers instances`: the four groups, the ● of the active installation, the legend;
// "Nothing found." when the report is empty. No line break at the end.
std::string instances(const Context& context, const ManagerInstances& report);
// The printable record of a removal plan (the deletions listed as paths, not as commands).
ManagerRemovalPlan removalModel(const ManagerRemoval::Plan& plan);
// The human form of a removal plan. No line break at the end.
std::string removal(const Context& context, const ManagerRemoval::Plan& plan);
} // namespace ManagersText

} // namespace brindlewick
