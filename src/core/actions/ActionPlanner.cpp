/*
 * Turns a scan report and the user's choice of packages or managers into a plan: commands to run,
 * plus skipped entries with a reason. Nothing is run here. Each planner looks up the manager's
 * adapter, passes its candidates through gates (block reasons, privilege, executable), and asks
 * the adapter for the arguments last. Refusals that adapters throw as LocalizedError become
 * skipped entries, so one bad package does not end the plan. Switching and reinstalling share
 * planOne; the other planners have their own loops, because their gates and their grouping differ.
 */
#include "core/actions/ActionPlanner.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "core/actions/CleanupScope.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

std::string needsAdministratorRights() {
    return tr("needs administrator rights (use --include-privileged)",
              "braucht Administratorrechte (--include-privileged verwenden)");
}

ActionSummary::Skipped skip(std::string id, std::string reason) {
    return ActionSummary::Skipped{std::move(id), std::move(reason), std::nullopt};
}

// Groups updates that may share a command: same manager and same privilege, since a command
// carries just one privilege. The ordering also fixes the order of the planned commands, first by
// the manager's position and then by the privilege's raw value. Positions must differ between
// managers, or two managers would compare as equal and fall into one batch.
struct BatchKey {
    ManagerKind manager;
    PrivilegeRequirement privilege;
    bool operator<(const BatchKey& other) const {
        if (manager != other.manager) return ManagerKinds::position(manager) < ManagerKinds::position(other.manager);
        return rawValue(privilege) < rawValue(other.privilege);
    }
};

} // namespace

// Adds up the IDs listed by the commands, so one command for three packages counts as three and
// skipped entries count as nothing. An ID listed by two commands is counted twice, as happens when
// a manager's cleanup takes two commands.
std::size_t ActionPlanner::Plan::packageCount() const {
    std::size_t count = 0;
    for (const auto& command : commands) count += command.packageIDs.size();
    return count;
}

ActionPlanner::ActionPlanner(std::vector<std::shared_ptr<const PackageManagerAdapter>> adapters,
                             ExecutableLocator locator)
    : locator_(std::move(locator)) {
    // Null adapters are left out here, so a pointer found in adapters_ can be used without another
    // check.
    for (auto& adapter : adapters)
        if (adapter) adapters_.emplace(adapter->kind(), std::move(adapter));
}

// Returns null for a manager without an adapter, which callers must check. The pointer is
// borrowed: adapters_ keeps the adapter alive, so it must not outlive the planner.
const PackageManagerAdapter* ActionPlanner::adapter(ManagerKind kind) const {
    auto it = adapters_.find(kind);
    return it == adapters_.end() ? nullptr : it->second.get();
}

// The first status of that kind decides. If it has no path the result is empty, even if a later
// status of the same kind had one.
std::optional<fs::path> ActionPlanner::executable(ManagerKind kind, const ScanReport& report) {
    for (const auto& status : report.managers) {
        if (status.kind != kind) continue;
        if (!status.executablePath) return std::nullopt;
        return fs::path(*status.executablePath);
    }
    return std::nullopt;
}

// Names for a command title. Up to four are written out; from five on, the first three and a
// count: five packages give "a, b, c +2". The cut at five means the count is never less than two.
std::string ActionPlanner::list(const std::vector<ManagedPackage>& packages) {
    std::vector<std::string> names;
    for (const auto& package : packages) names.push_back(package.name);
    if (names.size() < 5) return text::join(names, ", ");
    std::vector<std::string> first(names.begin(), names.begin() + 3);
    return text::join(first, ", ") + " +" + std::to_string(names.size() - 3);
}

// Works in three phases: pick candidates, sort them into batches by manager and privilege, then
// build commands for each batch. Passing ids is an explicit request, so those packages skip the
// outdated, pinned and privilege checks that apply when ids is empty. The adapter's block reason
// applies in both cases.
ActionPlanner::Plan ActionPlanner::planUpdate(const ScanReport& report,
                                              const std::optional<std::vector<std::string>>& ids,
                                              bool includePrivileged) const {
    Plan plan;
    // Phase 1: candidates.
    std::vector<const ManagedPackage*> candidates;
    // An engaged but empty list is still an explicit request and selects nothing; only nullopt
    // means everything outdated.
    if (ids) {
        std::unordered_map<std::string, const ManagedPackage*> byId;
        // The map points into report.packages, which stays unchanged for the whole call. If an ID
        // occurs twice in the report, emplace keeps the first package.
        for (const auto& package : report.packages) byId.emplace(package.id(), &package);
        for (const auto& id : *ids) {
            auto it = byId.find(id);
            if (it == byId.end())
                plan.skipped.push_back(skip(id, tr("not installed", "nicht installiert")));
            else
                candidates.push_back(it->second);
        }
    } else {
        for (const auto& package : report.packages) {
            const PackageManagerAdapter* owner = adapter(package.manager());
            if (!owner) continue;
            // A manager that cannot tell what is outdated never gets its packages flagged
            // reliably, so all of them are taken as candidates and the manager's own update
            // command decides.
            bool wanted = package.isOutdated || !owner->supportsOutdatedCheck();
            if (!wanted) continue;
            // Checked after the outdated test, so a pinned package that needs no update is not
            // listed as skipped.
            if (package.pin.isPinned)
                plan.skipped.push_back(skip(package.id(), tr("pinned", "gepinnt")));
            else
                candidates.push_back(&package);
        }
    }

    // Phase 2: gates and batches.
    std::map<BatchKey, std::vector<ManagedPackage>> batches;
    for (const ManagedPackage* package : candidates) {
        const PackageManagerAdapter* owner = adapter(package->manager());
        if (!owner) continue;
        // Asked before the privilege, so a package that can't be updated at all is reported with
        // that reason and not with a hint to use --include-privileged.
        if (auto reason = owner->updateBlockReason(*package)) {
            plan.skipped.push_back(skip(package->id(), *reason));
            continue;
        }
        PrivilegeRequirement privilege = owner->updatePrivilege(*package);
        // Everything outdated is the unattended run: a package whose manager asks for the password itself
        // (toolManaged, a cask that installs into system folders) would stop it at sudo's prompt just as a root
        // command would, so both wait for --include-privileged.
        if (!ids && !includePrivileged && privilege != PrivilegeRequirement::none) {
            plan.skipped.push_back(skip(package->id(), needsAdministratorRights()));
            continue;
        }
        // Packages are copied in, because the adapter takes them as a vector of values. Two
        // packages of one manager, one needing no rights and one needing root, end up in two
        // batches and so in separate commands.
        batches[BatchKey{package->manager(), privilege}].push_back(*package);
    }

    // Phase 3: commands.
    for (const auto& [key, batch] : batches) {
        auto program = executable(key.manager, report);
        if (!program) continue;
        const PackageManagerAdapter* owner = adapter(key.manager);
        // Planners never fail: a package whose arguments the adapter refuses to build (a name or source it
        // cannot pass on safely) is skipped with the adapter's reason, and the rest of its batch goes on.
        std::vector<ManagedPackage> packages;
        for (const auto& package : batch) {
            try {
                // A trial run for this package alone; the result is thrown away and only a refusal
                // matters. The real arguments are built below from the packages that passed,
                // because an adapter may put several into one command.
                owner->updateArguments({package});
                packages.push_back(package);
            } catch (const LocalizedError& error) {
                plan.skipped.push_back(skip(package.id(), error.message()));
            }
        }
        // With every package refused there is nothing to pass on, and group.front() below needs at
        // least one package.
        if (packages.empty()) continue;
        std::vector<CommandArguments> vectors;
        try {
            // The adapter may still refuse the packages as a group, even though each passed alone.
            // Then all of them are skipped with the same reason, and the next batch goes on.
            vectors = owner->updateArguments(packages);
        } catch (const LocalizedError& error) {
            for (const auto& package : packages) plan.skipped.push_back(skip(package.id(), error.message()));
            continue;
        }
        // One argument vector per package means that vector i belongs to package i, so the adapter
        // must keep the order. Three packages with three vectors give three commands with one ID
        // each; three packages with one vector give a single command with three IDs. If the counts
        // differ, each command lists the whole batch. A single package needs no split, as the
        // batch is already that package.
        bool perPackage = vectors.size() == packages.size() && packages.size() >= 2;
        std::string display = ManagerKinds::displayName(key.manager);
        for (size_t i = 0; i < vectors.size(); ++i) {
            std::vector<ManagedPackage> group = perPackage ? std::vector<ManagedPackage>{packages[i]} : packages;
            // The manager's program from the report is only the starting point: the adapter may
            // name another one for this package, or none. For a group, the first package stands
            // for all of them.
            auto packageProgram = owner->packageExecutable(group.front().identifier(), *program);
            if (!packageProgram) {
                // Only this group is skipped. Commands already planned for the same batch stay in
                // the plan.
                for (const auto& package : group)
                    plan.skipped.push_back(skip(package.id(), owner->missingExecutableReason(package.identifier())));
                continue;
            }
            PlannedCommand command;
            command.manager = key.manager;
            command.executable = *packageProgram;
            command.arguments = vectors[i];
            command.privilege = key.privilege;
            for (const auto& package : group) command.packageIDs.push_back(package.id());
            command.title = tr("Updating " + list(group) + " (" + display + ")",
                               "Aktualisiere " + list(group) + " (" + display + ")");
            plan.commands.push_back(std::move(command));
        }
    }
    return plan;
}

// Gives each package its own command, in the order of the input. Privilege is recorded on the
// command but does not hold a package back, and there is no includePrivileged here. The removal is
// either the manager's own uninstall command or a move to the Trash, whichever the adapter
// chooses.
ActionPlanner::Plan ActionPlanner::planUninstall(const std::vector<ManagedPackage>& packages, const ScanReport& report,
                                                 bool ignoreDependencies) const {
    Plan plan;
    // Trash names chosen for earlier moves of this plan: two files of one name never aim at the same entry.
    std::set<fs::path> reservedInTrash;
    // Read once, so that the Trash names of one plan are all based on the same moment.
    const auto now = std::chrono::system_clock::now();
    // Taken from the locator's environment, the same one that programs are looked up with.
    const fs::path home = ManagerEnvironment::home(locator_.baseEnvironment());
    for (const auto& package : packages) {
        const PackageManagerAdapter* owner = adapter(package.manager());
        auto program = executable(package.manager(), report);
        if (!owner || !program) continue;
        if (auto reason = owner->uninstallBlockReason(package)) {
            plan.skipped.push_back(skip(package.id(), *reason));
            continue;
        }
        auto packageProgram = owner->packageExecutable(package.identifier(), *program);
        if (!packageProgram) {
            plan.skipped.push_back(skip(package.id(), owner->missingExecutableReason(package.identifier())));
            continue;
        }
        std::string display = ManagerKinds::displayName(package.manager());
        PlannedCommand command;
        command.manager = package.manager();
        // Only a default: it is replaced below when the adapter wants the package moved to the
        // Trash.
        command.executable = owner->uninstallExecutable(*packageProgram);
        try {
            // A path from the adapter means that files are moved instead of the manager being
            // called, so ignoreDependencies has no effect on this branch. Both branches stay
            // inside the try, since either adapter call may refuse the package.
            if (auto trashed = owner->trashedPath(package)) {
                command.executable = TrashDestination::mover;
                // The set of reserved names goes in by pointer and lives across the loop, so a
                // later move can see the names picked for earlier ones, which do not exist in the
                // Trash yet while planning.
                command.arguments = TrashDestination::moveArguments(
                    *trashed, TrashDestination::path(*trashed, now, home, &reservedInTrash));
                // Only a move records the path it acts on. A manager's uninstall leaves actsOn as
                // it was.
                command.actsOn = {ActedPath::observed(*trashed)};
            } else {
                command.arguments = owner->uninstallArguments(package, ignoreDependencies);
            }
        } catch (const LocalizedError& error) {
            plan.skipped.push_back(skip(package.id(), error.message()));
            continue;
        }
        // Asked for both kinds of removal, so a move to the Trash also carries the privilege the
        // adapter names.
        command.privilege = owner->uninstallPrivilege(package);
        command.packageIDs = {package.id()};
        command.title = tr("Uninstalling " + package.name + " (" + display + ")",
                           "Deinstalliere " + package.name + " (" + display + ")");
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

// Goes by manager, not by package. Commands and skipped entries therefore carry the manager's raw
// value where other plans carry package IDs.
ActionPlanner::Plan ActionPlanner::planCleanup(const ScanReport& report, bool dryRun, bool includePrivileged) const {
    Plan plan;
    for (const auto& status : report.managers) {
        const PackageManagerAdapter* owner = adapter(status.kind);
        auto program = executable(status.kind, report);
        // Managers that are unavailable, have no adapter or path, or lie outside the cleanup scope
        // are passed over without an entry, as the user did not name them.
        if (!status.available || !owner || !program || !CleanupScope::covers(*owner)) continue;
        // On a dry run the preview commands, which a manager may not have.
        auto vectors = owner->cleanupArguments(dryRun);
        // Checked before the privilege, so a manager with nothing to run is not reported as
        // needing administrator rights.
        if (vectors.empty()) continue;
        // The privilege of a cleanup can depend on what is installed, so the adapter gets this
        // manager's packages only.
        std::vector<ManagedPackage> installed;
        for (const auto& package : report.packages)
            if (package.manager() == status.kind) installed.push_back(package);
        PrivilegeRequirement privilege = owner->cleanupPrivilege(installed);
        std::string raw = ManagerKinds::rawValue(status.kind);
        // Only root is held back here; toolManaged passes, unlike in planUpdate when everything
        // outdated is updated. The gate applies to a dry run as well.
        if (privilege == PrivilegeRequirement::root && !includePrivileged) {
            plan.skipped.push_back(skip(raw, needsAdministratorRights()));
            continue;
        }
        // A manager may need several cleanup steps. Each becomes its own command, in the adapter's
        // order, and the words from its arguments tell the titles apart.
        for (const auto& vector : vectors) {
            PlannedCommand command;
            command.manager = status.kind;
            command.executable = *program;
            command.arguments = vector;
            command.privilege = privilege;
            command.packageIDs = {raw};
            std::string words = owner->cleanupTitleWords(vector);
            command.title = tr("Cleaning up " + status.displayName + ": " + words,
                               "Räume " + status.displayName + " auf: " + words);
            plan.commands.push_back(std::move(command));
        }
    }
    return plan;
}

// Plans updates of the managers themselves. A scope means the user named managers, so one that
// cannot update itself is reported; without a scope it is left out quietly. A copy that came from
// Homebrew or macOS is not updated by its own command, because whoever installed it also updates
// it.
ActionPlanner::Plan ActionPlanner::planToolUpdate(const ScanReport& report,
                                                  const std::optional<std::set<ManagerKind>>& scope,
                                                  bool includePrivileged) const {
    Plan plan;
    // Gives the reason why a program of this origin must not update itself, or nothing when it
    // may. It is used twice below: for the manager and for a separate program that does the
    // update.
    auto originReason = [](ManagerOrigin origin) -> std::optional<std::string> {
        if (origin == ManagerOrigin::homebrew)
            return tr("installed by Homebrew – it is updated with brew (Update All)",
                      "von Homebrew installiert – wird mit brew aktualisiert (Alle aktualisieren)");
        if (origin == ManagerOrigin::macOS)
            return tr("part of macOS / Xcode tools – updated with macOS",
                      "Teil von macOS bzw. der Xcode-Tools – wird mit macOS aktualisiert");
        return std::nullopt;
    };
    for (const auto& status : report.managers) {
        const PackageManagerAdapter* owner = adapter(status.kind);
        if (!status.available || (scope && !scope->count(status.kind)) || !owner || !status.executablePath) continue;
        std::string raw = ManagerKinds::rawValue(status.kind);
        fs::path program(*status.executablePath);
        auto update = owner->toolUpdate(program);
        if (!update) {
            // Sorts the kinds without a self-update. The first group is passed over even when the
            // scope names it; its continue belongs to the for loop, not to the switch. The second
            // group leaves the switch and may be reported. There is no default, so a compiler that
            // warns about unhandled enumerators points here when a kind is added.
            switch (status.kind) {
            case ManagerKind::app:
            case ManagerKind::pkg:
            case ManagerKind::bin:
            case ManagerKind::sdk:
            case ManagerKind::docker:
            case ManagerKind::cask:
                continue;
            case ManagerKind::brew:
            case ManagerKind::port:
            case ManagerKind::npm:
            case ManagerKind::pnpm:
            case ManagerKind::yarn:
            case ManagerKind::bun:
            case ManagerKind::deno:
            case ManagerKind::pip:
            case ManagerKind::pipx:
            case ManagerKind::uv:
            case ManagerKind::gem:
            case ManagerKind::cargo:
            case ManagerKind::go:
            case ManagerKind::composer:
            case ManagerKind::dotnet:
            case ManagerKind::cpan:
            case ManagerKind::luarocks:
            case ManagerKind::opam:
            case ManagerKind::conda:
            case ManagerKind::pixi:
            case ManagerKind::pkgx:
            case ManagerKind::nix:
            case ManagerKind::vscode:
            case ManagerKind::gh:
            case ManagerKind::krew:
            case ManagerKind::helm:
            case ManagerKind::mas:
                break;
            }
            // Without a scope nobody asked about this manager, so a missing self-update is not
            // worth an entry.
            if (!scope) continue;
            std::string reason =
                status.kind == ManagerKind::pipx ? tr("no self-update – update it with pip or Homebrew",
                                                      "kein Selbst-Update – mit pip oder Homebrew aktualisieren")
                : status.kind == ManagerKind::mas
                    ? tr("no self-update – update it with Homebrew", "kein Selbst-Update – mit Homebrew aktualisieren")
                    : tr("no self-update", "kein Selbst-Update");
            plan.skipped.push_back(skip(raw, reason));
            continue;
        }
        // Judged by the path of the program and not by its kind: the same manager can be updated
        // here when installed in another way.
        if (auto reason = originReason(ManagerOrigins::of(program))) {
            plan.skipped.push_back(skip(raw, *reason));
            continue;
        }
        // The manager runs its own update unless the adapter names another program for it.
        fs::path runs = program;
        if (update->executableName) {
            // The named program need not be in the scan report, so it is looked up through the
            // locator.
            auto found = locator_.locate(*update->executableName);
            if (!found) {
                plan.skipped.push_back(
                    skip(raw, tr(*update->executableName + " not found – install it first",
                                 *update->executableName + " nicht gefunden – zuerst installieren")));
                continue;
            }
            // The origin is checked again for the program that was found. A manager installed by
            // other means is still skipped when its updater belongs to Homebrew or macOS.
            if (auto reason = originReason(ManagerOrigins::of(*found))) {
                plan.skipped.push_back(skip(raw, *reason));
                continue;
            }
            runs = *found;
        }
        // Comes after the origin checks, so the hint to use --include-privileged is not given for
        // an update that would be refused anyway.
        if (update->privilege == PrivilegeRequirement::root && !includePrivileged) {
            plan.skipped.push_back(skip(raw, needsAdministratorRights()));
            continue;
        }
        PlannedCommand command;
        command.manager = status.kind;
        command.executable = runs;
        command.arguments = update->arguments;
        command.privilege = update->privilege;
        command.packageIDs = {raw};
        command.title =
            tr("Updating " + status.displayName + " itself", "Aktualisiere " + status.displayName + " selbst");
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

// Plans the entries of one manager and passes over the rest, so a mixed list can be given once for
// each manager. The caller supplies the executable and the installed packages directly instead of
// a scan report. Each accepted entry becomes its own command, so a refused name does not affect
// the others.
ActionPlanner::Plan ActionPlanner::planInstall(const std::vector<Packfile::Entry>& entries, ManagerKind manager,
                                               const fs::path& executable, const std::vector<ManagedPackage>& existing,
                                               bool exactVersions) const {
    Plan plan;
    const PackageManagerAdapter* owner = adapter(manager);
    if (!owner) return plan;
    // Worked out once from the installed packages, so all commands of this plan carry the same
    // privilege. It is recorded only; no entry is held back for it.
    PrivilegeRequirement privilege = owner->installPrivilege(existing);
    std::string display = ManagerKinds::displayName(manager);
    for (const auto& entry : entries) {
        if (entry.manager != manager) continue;
        // Entries come from the command line and from packfiles: a name that a manager would read as an
        // option never becomes an operand.
        if (auto reason = ManagerArguments::unsafeOperandReason(entry.identifier)) {
            plan.skipped.push_back(skip(entry.id(), *reason));
            continue;
        }
        // For the title only, with its leading space: version 1.2 gives "Installing name 1.2
        // (...)" if exact versions are wanted, and just the name otherwise. The adapter decides
        // separately how the version enters the arguments.
        std::string versionPart = exactVersions && entry.version ? " " + *entry.version : "";
        auto program = owner->packageExecutable(entry.identifier, executable);
        if (!program) {
            plan.skipped.push_back(skip(entry.id(), owner->missingExecutableReason(entry.identifier)));
            continue;
        }
        CommandArguments arguments;
        try {
            // The adapter gets the whole entry and may refuse it by throwing; an empty result
            // below means instead that the manager has no install command.
            arguments = owner->installArguments(entry, exactVersions);
        } catch (const LocalizedError& error) {
            plan.skipped.push_back(skip(entry.id(), error.message()));
            continue;
        }
        if (arguments.empty()) {
            // Never dropped silently: the user learns why the entry was not installed.
            plan.skipped.push_back(skip(
                entry.id(), tr(display + " cannot install packages", display + " kann keine Pakete installieren")));
            continue;
        }
        PlannedCommand command;
        command.manager = manager;
        command.executable = *program;
        command.arguments = std::move(arguments);
        command.privilege = privilege;
        command.packageIDs = {entry.id()};
        command.title = tr("Installing " + entry.name + versionPart + " (" + display + ")",
                           "Installiere " + entry.name + versionPart + " (" + display + ")");
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

// Plans one package for planSwitch and planReinstall and adds either one command or one skipped
// entry. The caller supplies what differs: arguments builds the command line once the gates are
// passed, and cannot gives the reason when the manager lacks the operation. Both callbacks run
// before this returns, so they may capture the caller's locals by reference.
void ActionPlanner::planOne(
    Plan& plan, const ManagedPackage& package, const ScanReport& report,
    const std::function<std::optional<CommandArguments>(const PackageManagerAdapter&)>& arguments,
    const std::function<std::string()>& cannot, const std::string& title) const {
    const PackageManagerAdapter* owner = adapter(package.manager());
    // A package is never dropped without a word: it is reported as skipped with the reason it cannot run.
    if (!owner) {
        plan.skipped.push_back(skip(package.id(), cannot()));
        return;
    }
    auto program = executable(package.manager(), report);
    if (!program) {
        plan.skipped.push_back(skip(package.id(), owner->missingExecutableReason(package.identifier())));
        return;
    }
    // Switching and reinstalling replace installed files as an update does, so the update's block
    // reason holds here, and its privilege is used further down.
    if (auto reason = owner->updateBlockReason(package)) {
        plan.skipped.push_back(skip(package.id(), *reason));
        return;
    }
    auto packageProgram = owner->packageExecutable(package.identifier(), *program);
    if (!packageProgram) {
        plan.skipped.push_back(skip(package.id(), owner->missingExecutableReason(package.identifier())));
        return;
    }
    std::optional<CommandArguments> vector;
    try {
        vector = arguments(*owner);
    } catch (const LocalizedError& error) {
        plan.skipped.push_back(skip(package.id(), error.message()));
        return;
    }
    // No value and an empty vector mean the same: the manager has no command for this. Without
    // this check the program would be planned with no arguments at all.
    if (!vector || vector->empty()) {
        plan.skipped.push_back(skip(package.id(), cannot()));
        return;
    }
    PlannedCommand command;
    command.manager = package.manager();
    command.executable = *packageProgram;
    command.arguments = std::move(*vector);
    command.privilege = owner->updatePrivilege(package);
    command.packageIDs = {package.id()};
    command.title = title;
    plan.commands.push_back(std::move(command));
}

// Each target pairs an installed package with the version it should get. The version is checked
// here, before planOne, because the adapter puts it into a command line. Privilege is only
// recorded on the commands, without a gate.
ActionPlanner::Plan ActionPlanner::planSwitch(const std::vector<SwitchTarget>& targets,
                                              const ScanReport& report) const {
    Plan plan;
    for (const auto& [package, version] : targets) {
        std::string display = ManagerKinds::displayName(package.manager());
        // Target versions come from packfiles, registries and the store of replaced versions: one that a
        // manager could read as an option, or that holds spaces or control characters, never reaches it.
        if (auto reason = ManagerArguments::unsafeVersionReason(version)) {
            plan.skipped.push_back(skip(package.id(), *reason));
            continue;
        }
        // Evaluated only when planOne needs the reason. MacPorts has its own text because it can
        // switch, but only between versions that are already installed.
        auto cannot = [&] {
            if (package.manager() == ManagerKind::port)
                return tr("MacPorts can only switch to an installed version",
                          "MacPorts kann nur zu einer installierten Version wechseln");
            return tr(display + " cannot switch versions", display + " kann keine Version wechseln");
        };
        // Shared by both languages, for example "name 1.6 → 1.7 (...)", with the installed version
        // on the left and the target on the right.
        std::string pieces = package.name + " " + package.installedVersion + " → " + version + " (" + display + ")";
        planOne(
            plan, package, report,
            [&](const PackageManagerAdapter& owner) { return owner.switchVersionArguments(package, version); }, cannot,
            tr("Switching " + pieces, "Wechsle " + pieces));
    }
    return plan;
}

// Follows the same path as planSwitch but needs no version check, as no outside version is passed
// in. The title shows the installed version, which comes from the package itself.
ActionPlanner::Plan ActionPlanner::planReinstall(const std::vector<ManagedPackage>& packages,
                                                 const ScanReport& report) const {
    Plan plan;
    for (const auto& package : packages) {
        std::string display = ManagerKinds::displayName(package.manager());
        auto cannot = [&] {
            return tr(display + " cannot reinstall packages", display + " kann Pakete nicht neu installieren");
        };
        std::string pieces = package.name + " " + package.installedVersion;
        planOne(
            plan, package, report,
            [&](const PackageManagerAdapter& owner) { return owner.reinstallArguments(package); }, cannot,
            tr("Reinstalling " + pieces + " (" + display + ")", "Installiere " + pieces + " neu (" + display + ")"));
    }
    return plan;
}

} // namespace brindlewick
