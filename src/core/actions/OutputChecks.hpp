#pragma once
// Known problems that managers report only in their output: npm blocking an install script, a too old
// Node.js, Python, Ruby, Go or Rust, pnpm without its global folder, gh not logged in, missing compiler
// tools, another Homebrew holding its lock. Each becomes a Warning with a text in the current language,
// whether it makes the command fail although it exited with 0, the package it concerns and a remedy.
//
// Pure functions over the lines of one command (stdout and stderr mixed in arrival order, no line breaks);
// nothing here runs anything or keeps state.
#include <optional>
#include <string>
#include <vector>

#include "core/actions/PlannedCommand.hpp"
#include "models/ActionSummary.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {
class ManagedPackage;
}

namespace brindlewick::OutputChecks {

// The checks of the manager, then for every manager the Command Line Tools and the Homebrew lock checks.
std::vector<Warning> warnings(ManagerKind manager, const std::vector<std::string>& lines);

// The single checks.
std::vector<Warning> npm(const std::vector<std::string>& lines);
std::vector<Warning> npmEngines(const std::vector<std::string>& lines);
std::vector<Warning> pnpm(const std::vector<std::string>& lines);
std::vector<Warning> gem(const std::vector<std::string>& lines);
std::vector<Warning> python(const std::vector<std::string>& lines, ManagerKind manager);
std::vector<Warning> goVersion(const std::vector<std::string>& lines);
std::vector<Warning> rustVersion(const std::vector<std::string>& lines);
std::vector<Warning> ghLogin(const std::vector<std::string>& lines);
std::vector<Warning> commandLineTools(const std::vector<std::string>& lines);
std::vector<Warning> homebrewLock(const std::vector<std::string>& lines);

// The remedy catalogue, built in the current language on each call. The `run` remedies carry the action
// ids that StepCommands::remedy understands.
namespace Remedies {
ActionSummary::Remedy ruby();
ActionSummary::Remedy python();
ActionSummary::Remedy node();
ActionSummary::Remedy go();
ActionSummary::Remedy pnpmSetup();
ActionSummary::Remedy rust();
ActionSummary::Remedy commandLineTools();
ActionSummary::Remedy ghLogin();
ActionSummary::Remedy homebrewBusy();
// What to offer instead of the `install` remedy of a runtime (Ruby, Python, Node.js, Go) whose package is
// installed already, as a command a person runs: updating it when it is behind or not known to be current
// ("Update Node.js (Homebrew)", "brindlewick update brew:node"); when it is current the update would do
// nothing, and the older one the manager ran comes first: linking Homebrew's when it is not linked
// ("brindlewick link brew:node"), else finding the other one in PATH ("brindlewick conflicts"). Nothing for
// any other remedy, or a package that is not the remedy's.
std::optional<ActionSummary::Remedy> forInstalled(const ActionSummary::Remedy& install,
                                                  const ManagedPackage& installed);
// Allows the install script of one npm package: action id "npm-allow-scripts:<package>". Nothing for a name
// that `remedy` would refuse (allowScriptsArguments throws): a fix is offered only when it can run.
std::optional<ActionSummary::Remedy> allowScripts(const std::string& package);
// npm's arguments of that fix: install --global --allow-scripts=<package> -- <package>. Only a plain npm
// package name, optionally scoped ("@scope/name", letters, digits, ".", "_", "-", not beginning with "-" or
// "."), is taken; anything else throws LocalizedError.
CommandArguments allowScriptsArguments(const std::string& package);
} // namespace Remedies

} // namespace brindlewick::OutputChecks
