#pragma once
// Package IDs from the command line, read and rejected with the same words everywhere.
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class CommandLine;

struct PackageName {
    ManagerKind manager;
    std::string identifier;

    bool operator==(const PackageName&) const = default;
};

namespace PackageIDs {
// "<manager>:<name>": empty pieces before the first colon are skipped, everything after the colon that ends
// the manager part is the name (it may hold further colons). Throws ValidationError "Invalid package ID …"
// when the manager part is no manager id or the name is empty.
PackageName parse(const std::string& id);
// The one check of an ID from the command line before it is acted on or stored (pins, notes, profiles,
// automatic updates): throws ValidationError "Invalid package ID …: a name must not start with “-”, hold
// control characters or invisible marks or walk a path with “.” or “..”." when the name breaks the rule for
// stored identifiers (Operand::isStorableIdentifier: a piece beginning with "-" or being "." or "..", C0, DEL,
// C1 or an invisible mark).
void checkForManager(const PackageName& name);
// Parses and rebuilds each ID in order; the first invalid one throws its error.
std::vector<std::string> normalize(const std::vector<std::string>& ids);
// As normalize, for IDs whose name goes into a manager's argument list: checkForManager refuses a name
// that starts with "-" (the manager would read it as an option) or holds a control character.
std::vector<std::string> normalizeForManager(const std::vector<std::string>& ids);
// The one answer to named packages that are not installed, given before a command acts or asks: throws
// CLIError "<id> is not installed." ("<id>, <id> are not installed." for several; "Error: …", exit code 1).
// Does nothing for an empty list.
void requireInstalled(const std::vector<std::string>& missing);
} // namespace PackageIDs

// One package on the command line: either one ID (brew:wget) or a manager and a name (brew wget).
struct PackageReference {
    std::vector<std::string> words;
    // For a command that only takes an entry out of a store (unpin, autoupdate remove): the ID is parsed but
    // not held to checkForManager, so an entry stored before that rule took its present form can still be
    // removed by the command that made it. Nothing such an ID names reaches a manager.
    bool removesStoredEntry = false;

    // Declares the positional words and the check that resolves them while the command line is parsed.
    void declare(CommandLine& commandLine, cli::App& command);
    // Throws ValidationError for an unknown manager, a bad ID (checkForManager too, unless removesStoredEntry:
    // pins and automatic updates name packages that later reach a manager), no words, or words that name
    // more than one package ("one package at a time"): more than two, or a first word holding a colon (a
    // package ID, never a manager) and another.
    PackageName resolve() const;
};

} // namespace brindlewick
