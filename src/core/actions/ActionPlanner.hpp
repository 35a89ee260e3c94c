#pragma once
// The action planner's table of adapters: which adapter serves a manager, and where a scan found that
// manager's program. (Planning itself – updates, removals, clean-ups, installs – joins this type with the
// action engine; the details, usage and dependency readers need only these two look-ups.)
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ActionPlanner {
  public:
    // One adapter per kind; a later adapter of a kind already present is ignored.
    ActionPlanner(const AdapterList& adapters, ExecutableLocator locator);

    // The adapter of the kind, or nothing.
    std::shared_ptr<const PackageManagerAdapter> adapter(ManagerKind kind) const;
    // The executable path of the first status of that kind in the report; nothing when there is no such
    // status or it has no path (later statuses of the kind are not consulted).
    static std::optional<std::filesystem::path> executable(ManagerKind kind, const ScanReport& report);

    const ExecutableLocator& locator() const { return locator_; }

  private:
    std::map<ManagerKind, std::shared_ptr<const PackageManagerAdapter>> adapters_;
    ExecutableLocator locator_;
};

} // namespace brindlewick
