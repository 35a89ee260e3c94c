#pragma once
// Everything the tool knows about one installed package, gathered into one PackageDetails record: the scan's
// record, its manager's status, the packages that depend on it, a usage estimate over 90 days, where it lives
// on disk, what its manager reports about it and the facts of its files. Reads only and never fails: what
// cannot be learned is left out or marked absent.
#include <filesystem>
#include <string>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/adapters/UsageHints.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/PackageDetails.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

class PackageDetailsService {
  public:
    // The runner gets the locator's child environment and 60 seconds per command. `context` (home folder,
    // clock, platform tools) must outlive the service.
    PackageDetailsService(ActionPlanner planner, const ExecutableLocator& locator, const Context& context);

    // The full record, or the minimal one (no dependents, usage, locations or sections) when the package's
    // manager has no adapter, is missing from the report or has no executable path. Dependents, the
    // manager's own sections and the file sections are collected at the same time.
    PackageDetails details(const ManagedPackage& package, const ScanReport& report) const;

    // One section of file facts per app, size path and executable of the hints (each once, the first eight
    // only; a path where nothing exists gives no section).
    static std::vector<DetailSection> fileDetails(const Context& context, const UsageHints& hints);
    // The date and time text of the package details: the locale's pattern for year, abbreviated month, day,
    // hour and minute, in English or German by the current language, in the local time zone.
    static std::string format(Date date);
    // The locations: the install marker, the size paths, the apps, the executables (each path once, first
    // position wins), with the metadata "path" in front when it is not among them.
    static std::vector<std::string> locations(const ManagedPackage& package, const UsageHints& hints);

  private:
    ActionPlanner planner_;
    ProcessRunner runner_;
    const Context* context_;
};

} // namespace brindlewick
