#pragma once
// Who needs a package? Asks each package's own manager, all packages at once, for the installed packages
// that depend on it, and adds what the adapter says about removing it (administrator rights, a block
// reason). Never fails as a whole: a problem lands in the `error` of the package concerned.
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/Packfile.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class DependencyChecker {
  public:
    // The runner gets the locator's child environment and 120 seconds as its default time limit.
    // `context` is handed to the adapters; it must outlive the checker.
    DependencyChecker(ActionPlanner planner, const ExecutableLocator& locator, const Context& context);

    // One report per package, in the order given; queries run in parallel, each command limited to 60 s.
    // Only the report's `managers` are read.
    std::vector<DependentsReport> check(const std::vector<ManagedPackage>& packages, const ScanReport& report) const;

    const ActionPlanner& planner() const { return planner_; }
    const ProcessRunner& runner() const { return runner_; }

  private:
    DependentsReport checkOne(const ManagedPackage& package, const ScanReport& report) const;

    ActionPlanner planner_;
    ProcessRunner runner_;
    const Context* context_;
};

} // namespace brindlewick
