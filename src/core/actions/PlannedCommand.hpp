#pragma once
// Every change the tool makes runs as a PlannedCommand: one program with its argument vector, the manager
// it belongs to, the rights it needs, the package IDs whose success it decides and the title the user sees.
// The executor gives back one CommandOutcome per command it ran.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/util/ConfinedPath.hpp"
#include "models/ActionSummary.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace OutputChecks {
// One known problem recognised in a command's output.
struct Warning {
    // The package it concerns ("<manager>:<name>"); absent when it concerns the command as a whole.
    std::optional<std::string> packageId;
    // The message, already in the current language.
    std::string text;
    // The command did not do its work, even when it exited with 0.
    bool isFailure = false;
    std::optional<ActionSummary::Remedy> remedy;
    bool operator==(const Warning&) const = default;
};
} // namespace OutputChecks

struct PlannedCommand {
    ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
    // Absolute path; started directly, never through a shell unless the planner chose /bin/sh itself.
    std::filesystem::path executable;
    CommandArguments arguments;
    PrivilegeRequirement privilege = PrivilegeRequirement::none;
    // The IDs whose success or failure this command decides (package IDs, or a manager's or step's id).
    std::vector<std::string> packageIDs;
    // The step text, already in the current language.
    std::string title;
    // What a removal or a move into the Trash acts on, as the plan saw it. The executor checks each again
    // just before the command runs (ConfinedPaths); where a plan leaves it empty, the paths are taken from the
    // arguments without a planned identity.
    std::vector<ActedPath> actsOn = {};

    // The command as typed in a shell, for display only: displayCommand (the program's file name, every
    // argument through shellQuoteIfNeeded, passwords in URLs masked); "sudo " in front for a root command.
    std::string commandLine() const;

    // All seven fields, in order.
    bool operator==(const PlannedCommand&) const = default;
};

struct PlannedCommandHash {
    std::size_t operator()(const PlannedCommand& command) const noexcept;
};

struct CommandOutcome {
    PlannedCommand command;
    // Absent when no exit status was obtained.
    std::optional<std::int32_t> exitCode;
    // Set when the command could not be run, or its run failed outside the program.
    std::optional<std::string> error;
    // The administrator dialog was cancelled.
    bool cancelled = false;
    std::vector<OutputChecks::Warning> warnings;
    // The last line with text that the program wrote to standard error; absent when it wrote none.
    std::optional<std::string> lastErrorLine;

    // No error, exit code 0, not cancelled and no failure warning. No exit code never counts as success.
    bool succeeded() const;
    // Why a command that did not succeed failed, as the summary names it: the error of its run, else its
    // failure warning, else the manager's own last error line (without a leading "Error: ", which the
    // summary's ✗ says already), else the exit code. Nothing for a success.
    std::optional<std::string> failureReason() const;
};

} // namespace brindlewick
