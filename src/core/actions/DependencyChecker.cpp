/*
 * Finds the dependents of several packages in parallel and returns the reports in input order.
 * check starts one task per package; each calls checkOne, which gets the adapter and the program
 * through the planner, records what removal would need and then queries the manager. The tasks
 * share the planner, the runner and the context, and what an adapter throws as a standard
 * exception ends in that package's report.
 */
#include "core/actions/DependencyChecker.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/adapters/ManagerArguments.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

DependencyChecker::DependencyChecker(ActionPlanner planner, const ExecutableLocator& locator, const Context& context)
    : planner_(std::move(planner)), runner_(locator.childEnvironment(), ProcessRunner::Duration(120)),
      context_(&context) {}

std::vector<DependentsReport> DependencyChecker::check(const std::vector<ManagedPackage>& packages,
                                                       const ScanReport& report) const {
    if (packages.empty()) return {};
    std::vector<std::pair<std::size_t, DependentsReport>> finished;
    {
        // The tasks hold references to packages and report, so the group is drained here before
        // check returns.
        TaskGroup<std::pair<std::size_t, DependentsReport>> group;
        for (std::size_t index = 0; index < packages.size(); ++index) {
            group.spawn([this, index, &packages, &report](StopToken) {
                return std::pair{index, checkOne(packages[index], report)};
            });
        }
        while (auto result = group.next()) finished.push_back(std::move(*result));
    }
    // Results arrive as the queries finish; the index carried along restores the caller's order.
    std::sort(finished.begin(), finished.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DependentsReport> reports;
    reports.reserve(finished.size());
    for (auto& [index, each] : finished) reports.push_back(std::move(each));
    return reports;
}

DependentsReport DependencyChecker::checkOne(const ManagedPackage& package, const ScanReport& report) const {
    DependentsReport result;
    result.packageId = package.id();
    result.name = package.name;

    auto adapter = planner_.adapter(package.manager());
    auto executable = ActionPlanner::executable(package.manager(), report);
    if (!adapter || !executable) {
        std::string name = ManagerKinds::displayName(package.manager());
        result.error = tr(name + " is not available", name + " ist nicht verfügbar");
        return result;
    }
    // Filled in before the query, so that the privilege and the block reason are present even when
    // the query is refused or fails.
    result.requiresPrivileges = adapter->uninstallPrivilege(package) != PrivilegeRequirement::none;
    result.blockedReason = adapter->uninstallBlockReason(package);
    // The identifier comes from a manager's own output and becomes an operand of the query: a name the
    // manager would read as an option is never handed over.
    if (auto reason = ManagerArguments::unsafeOperandReason(package.identifier())) {
        result.error = *reason;
        return result;
    }

    ManagerContext context;
    context.executable = *executable;
    context.runner = &runner_;
    context.options.checkOutdated = true;
    context.options.timeout = std::chrono::seconds(60);
    context.options.refreshIndex = true;
    context.context = context_;
    try {
        // A manager may name the package itself in its answer, and that must not count as a
        // dependent.
        for (auto& name : adapter->dependents(package, context))
            if (name != package.identifier() && name != package.name) result.dependents.push_back(std::move(name));
    } catch (const std::exception& error) {
        // A report with an error carries no partial list that could pass for a complete answer.
        result.dependents.clear();
        result.error = error.what();
    }
    return result;
}

} // namespace brindlewick
