#pragma once
// `scan`: what is installed through which manager. Scans all managers (or the chosen ones) in parallel and
// prints a table of managers, a table of packages and a summary, or the whole report as one JSON document.
// A manager that fails does not fail the command: its error stays in the report and is repeated as a
// warning. The root's default subcommand.
#include <chrono>
#include <optional>
#include <set>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "cli/ActionContext.hpp"
#include "cli/OutputOptions.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class CommandLine;
struct Context;
class ManagedPackage;

struct ScanCommand {
    enum class SortKey { manager, name, installed };

    OutputOptions output;
    std::vector<ManagerKind> managers;
    bool skipOutdated = false;
    bool noIndexRefresh = false;
    bool outdatedOnly = false;
    bool pinnedOnly = false;
    bool wide = false;
    SortKey sort = SortKey::manager;
    int timeout = 120;

    // Declares the nine options on the command.
    void declare(cli::App& command);
    // Scans and prints; returns normally (exit code 0) whatever the managers did.
    void run(Context& context) const;

    // The listed packages: the filters applied (both together keep packages both outdated and pinned), then
    // the sort — `manager` keeps the report's order, `name` is a file browser's order in the current
    // language (case and accents ignored, numbers by value),
    // `installed` is newest first with undated packages last; equal keys keep the report's order.
    static std::vector<ManagedPackage> listed(std::vector<ManagedPackage> packages, bool outdatedOnly, bool pinnedOnly,
                                              SortKey sort);
};

// How actions scan before they plan and after they ran (for the history's version changes): the default
// adapters, the context's executable locator and pins, 120 seconds per command. A pins file that cannot be
// read is warned about once by the scanners made in one call, however often an action scans.
ActionScanners systemActionScanners();

// Registers `scan` under the root.
void registerScanCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
