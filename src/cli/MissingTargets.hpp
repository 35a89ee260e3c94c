#pragma once
// The one answer to something named on the command line that is not there — a package that is not installed,
// a fix, finding, service, launch item, tap, app or cache entry that does not exist: "Error: <sentence>" naming
// every such name, exit code 1, given before the command acts, plans or asks anything. A name that matches
// nothing is a mistake of the command line, never a skipped item of a run that then succeeds.
#include <string>
#include <vector>

namespace brindlewick {

namespace MissingTargets {

// The sentence for one kind of target, in English and German. "{}" stands for the names (each without control
// characters, joined by ", "); `several` is used when more than one name is missing.
struct Wording {
    std::string one;
    std::string oneGerman;
    std::string several;
    std::string severalGerman;
};

// Throws CLIError with the wording's sentence for the names; does nothing for an empty list.
void require(const std::vector<std::string>& missing, const Wording& wording);

} // namespace MissingTargets

} // namespace brindlewick
