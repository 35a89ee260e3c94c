#pragma once
// Which versions a manager offers for one package, which of them is installed and active, which one was
// installed before, and whether the tool can switch or reinstall it. The `versions` command builds one
// service and prints the VersionList it returns.
#include <optional>
#include <string>

#include "core/actions/ActionPlanner.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/history/VersionStore.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/ScanReport.hpp"
#include "models/VersionList.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class VersionService {
  public:
    // `context` is handed to the adapters' catalog requests (registry addresses, npm's configuration);
    // without one, catalogs that need the network find nothing.
    VersionService(ActionPlanner planner, ExecutableLocator locator, VersionStore versionStore,
                   const Context* context = nullptr);

    // Throws VersionError::notAPackageManager for an install source or a manager without an adapter,
    // VersionError::managerMissing when the manager's program cannot be located (nothing runs then), and
    // whatever the adapter's catalog request throws (60 seconds per command), unchanged. A manager without
    // version lists gives an empty catalog with the note "<Manager> only offers the current version.".
    // For Homebrew formulae with a report, the other installed formulae of the same family come first among
    // the alternatives.
    VersionList versions(ManagerKind manager, const std::string& identifier, const ManagedPackage* installed,
                         const std::optional<ScanReport>& report) const;

    // Marks the installed (and, unless the catalog marked one, the active) version, adds the installed
    // version when the catalog lacks it and marks none active, sorts newest first and sets the abilities.
    // Reads only the clock.
    static VersionList assemble(const VersionCatalog& catalog, const PackageManagerAdapter& adapter,
                                ManagerKind manager, const std::string& identifier, const ManagedPackage* installed,
                                const std::optional<std::string>& previous, Date now);

  private:
    ActionPlanner planner_;
    ExecutableLocator locator_;
    VersionStore versionStore_;
    const Context* context_;
};

} // namespace brindlewick
