#pragma once
// Linking and unlinking Homebrew formulae. Homebrew keeps several versions of a tool as formulae of one
// family (node, node@20, node@22); only one of them can own the commands on PATH. These stateless
// operations ask Homebrew which linked formulae stand in the way (the only thing that runs a program) and
// plan the unlink and link commands. Formulae of another family are never unlinked automatically.
#include <filesystem>
#include <string>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ManagedPackage;
class ProcessRunner;

namespace HomebrewLink {

// The formula's name without its tap path and version suffix: the last "/" piece, then its first "@"
// piece ("homebrew/core/node@20" → "node"); the whole name when either step finds no piece.
std::string family(const std::string& name);
// True when the package's metadata "linked" is exactly "true".
bool isLinked(const ManagedPackage& package);
// True when the package's metadata "kegOnly" is exactly "true".
bool isKegOnly(const ManagedPackage& package);

// Runs `brew link --overwrite --dry-run [--force] <identifier>` (60 seconds, exit codes 0 and 1) and
// returns conflictOwners of its standard output, a line feed and its standard error. Throws the runner's
// ProcessError (launch failure, time-out, another exit code).
std::vector<std::string> conflicts(const ManagedPackage& package, const std::filesystem::path& executable,
                                   const ProcessRunner& runner);
// The formulae owning files in the way: every "belonging to <owner>." first, then every
// " -> …/Cellar/<owner>/", each name once, in that order.
std::vector<std::string> conflictOwners(const std::string& dryRunOutput);

struct LinkPlan {
    ActionPlanner::Plan plan;
    // Formulae of another family that own conflicting files; when not empty the plan is empty.
    std::vector<std::string> foreignOwners;
};

// Plans `unlink <owner>` for each owner of the same family (an owner equal to the formula's name is
// ignored), then `link [--force] <identifier>`. A package of another manager gives only a skipped entry
// "only Homebrew formulae can be linked"; a linked formula without owners only "already linked".
LinkPlan planLink(const ManagedPackage& package, const std::vector<std::string>& owners, const ScanReport& report,
                  const std::filesystem::path& executable);
// `unlink <identifier>` for a linked Homebrew formula; anything else only the skipped entry "not linked".
ActionPlanner::Plan planUnlink(const ManagedPackage& package, const std::filesystem::path& executable);

} // namespace HomebrewLink

} // namespace brindlewick
