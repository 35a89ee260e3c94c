#pragma once
// Sorts the packages named for `install` against the scan: not installed yet (an import plan that the
// import runner installs manager by manager), installed already (skipped), or installed in another version
// than the one requested (a version switch). Packages are recognised by PackfileService::matchKeys, so
// brew:homebrew/core/wget finds the installed wget and pip:Foo_Bar the installed foo-bar.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/ManagedPackage.hpp"
#include "models/Packfile.hpp"
#include "models/ScanReport.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct InstallPlanner {
    struct Request {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string identifier;
    };
    struct Switch {
        ManagedPackage package;
        std::string version;
    };
    struct Result {
        // source "brindlewick install"; toInstall in request order (name = identifier, version as requested,
        // no spec); alreadyInstalled = the number of `skipped`; missingManagers in manager order; no pins.
        ImportPlan importPlan;
        // Installed requests that need no switch: "already installed (<version>)".
        std::vector<ActionSummary::Skipped> skipped;
        // Installed requests whose installed version differs (as text) from the requested one.
        std::vector<Switch> switches;
    };

    static constexpr const char* source = "brindlewick install";

    // `version` applies to every request. A request whose ID was seen before is passed over. Never fails.
    static Result plan(const std::vector<Request>& requests, const std::optional<std::string>& version,
                       const ScanReport& report);

    // The summary of a whole install: the planner's skips first, then the import run's, then the switch
    // run's (when there was one). Succeeded and failed IDs and the warnings of both runs are kept, also when
    // the switch run was cancelled part-way: what it switched before stays reported. Cancelled when either
    // run was.
    static ActionSummary combine(const std::vector<ActionSummary::Skipped>& plannerSkipped,
                                 const ActionSummary& importSummary, const std::optional<ActionSummary>& switchSummary);
};

} // namespace brindlewick
