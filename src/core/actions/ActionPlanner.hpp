#pragma once
// Turns a request and a scan into a Plan: the planned commands in the order they run, and the packages left
// out with a reason in the current language. Runs nothing and never fails. What to run for a package
// (argument vectors, privileges, block reasons, programs) comes from its adapter; the planner decides
// filtering, batching per (manager, privilege), the privilege gate, order and titles.
//
// Shared by every command that changes packages: update, uninstall, clean-up, the managers' self-update and
// installs of packfile entries. Immutable; usable from any thread.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/actions/PlannedCommand.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/ActionSummary.hpp"
#include "models/ManagedPackage.hpp"
#include "models/Packfile.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ActionPlanner {
  public:
    struct Plan {
        std::vector<PlannedCommand> commands;
        // The planner never sets a remedy.
        std::vector<ActionSummary::Skipped> skipped;
        // The number of package IDs over all commands.
        std::size_t packageCount() const;
    };

    // One adapter per kind (two of one kind are a programming error: the first one is kept). The locator
    // only finds the separate program of a manager's self-update.
    ActionPlanner(std::vector<std::shared_ptr<const PackageManagerAdapter>> adapters, ExecutableLocator locator);

    const PackageManagerAdapter* adapter(ManagerKind kind) const;
    // The executablePath of the first status of that kind in the report; nothing without one.
    static std::optional<std::filesystem::path> executable(ManagerKind kind, const ScanReport& report);

    // `ids` absent: everything outdated (or every package of a manager that cannot tell), pinned ones
    // skipped, and those that need administrator rights (root, or toolManaged: the manager asks for the
    // password itself) skipped unless includePrivileged. `ids` given: exactly those, pins and the privilege
    // gate not consulted; an unknown id is skipped as not installed.
    Plan planUpdate(const ScanReport& report, const std::optional<std::vector<std::string>>& ids,
                    bool includePrivileged) const;
    // One command per package, in the given order.
    Plan planUninstall(const std::vector<ManagedPackage>& packages, const ScanReport& report,
                       bool ignoreDependencies) const;
    Plan planCleanup(const ScanReport& report, bool dryRun, bool includePrivileged) const;
    // `scope` absent: every manager, those without a self-update left out silently.
    Plan planToolUpdate(const ScanReport& report, const std::optional<std::set<ManagerKind>>& scope,
                        bool includePrivileged) const;
    // The entries of `manager` (others are passed over) with that manager's program and installed packages.
    // An entry whose identifier could act as an option or holds control characters is skipped.
    Plan planInstall(const std::vector<Packfile::Entry>& entries, ManagerKind manager,
                     const std::filesystem::path& executable, const std::vector<ManagedPackage>& existing,
                     bool exactVersions) const;

    // One package and the version it is to be switched to.
    struct SwitchTarget {
        ManagedPackage package;
        std::string version;
    };
    // One command per target (never batched), in input order, from the adapter's switchVersionArguments,
    // titled "Switching <name> <installed> → <target> (<Manager>)". Skipped with a reason: a manager without
    // an adapter or not located by the scan, a blocked package, a missing package program, a target version
    // that could act as an option or holds spaces or control characters, an adapter that cannot switch
    // (MacPorts: only to an installed version) or refuses the arguments.
    Plan planSwitch(const std::vector<SwitchTarget>& targets, const ScanReport& report) const;
    // One command per package, in input order, from the adapter's reinstallArguments with its update
    // privilege, titled "Reinstalling <name> <installed> (<Manager>)"; skipped like planSwitch.
    Plan planReinstall(const std::vector<ManagedPackage>& packages, const ScanReport& report) const;

    // The names of update titles: all joined with ", " below five, else the first three and " +<rest>".
    static std::string list(const std::vector<ManagedPackage>& packages);

  private:
    // The common walk of planSwitch and planReinstall; `arguments` answers the adapter's argument list
    // (nothing: the manager cannot do it) and `cannot` the reason then.
    void planOne(Plan& plan, const ManagedPackage& package, const ScanReport& report,
                 const std::function<std::optional<CommandArguments>(const PackageManagerAdapter&)>& arguments,
                 const std::function<std::string()>& cannot, const std::string& title) const;

    std::map<ManagerKind, std::shared_ptr<const PackageManagerAdapter>> adapters_;
    ExecutableLocator locator_;
};

} // namespace brindlewick
