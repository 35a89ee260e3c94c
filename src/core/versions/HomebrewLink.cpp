/*
 * Works out the brew commands that link or unlink a formula, and leaves running them to the
 * caller. conflicts() makes a dry run and reads from its output which formulae own the files in
 * the way. planLink() takes those owners, unlinks the ones of the same family first and gives up
 * when an owner belongs to another family. planUnlink() covers the opposite direction. What cannot
 * be done comes back as a skipped entry with a reason.
 */
#include "core/versions/HomebrewLink.hpp"

#include <algorithm>

#include "core/adapters/ManagerArguments.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::HomebrewLink {

namespace fs = std::filesystem;

namespace {

// Empty pieces are dropped, so "a//b" gives a and b, and a text of separators alone gives an empty
// list, which family() has to handle.
std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

ActionSummary::Skipped skip(const std::string& id, std::string reason) {
    return ActionSummary::Skipped{id, std::move(reason), std::nullopt};
}

// Fills in what the plans below have in common. No raised privilege is asked for, as brew refuses
// to run as root.
PlannedCommand command(const fs::path& executable, CommandArguments arguments, std::string packageID,
                       std::string title) {
    PlannedCommand planned;
    planned.manager = ManagerKind::brew;
    planned.executable = executable;
    planned.arguments = std::move(arguments);
    planned.privilege = PrivilegeRequirement::none;
    planned.packageIDs = {std::move(packageID)};
    planned.title = std::move(title);
    return planned;
}

} // namespace

std::string family(const std::string& name) {
    auto paths = pieces(name, '/');
    if (paths.empty()) return name;
    auto versions = pieces(paths.back(), '@');
    if (versions.empty()) return name;
    return versions.front();
}

// A missing entry counts as not linked, because an empty optional never equals "true".
bool isLinked(const ManagedPackage& package) {
    return package.metadataEntry("linked") == std::optional<std::string>("true");
}

bool isKegOnly(const ManagedPackage& package) {
    return package.metadataEntry("kegOnly") == std::optional<std::string>("true");
}

std::vector<std::string> conflicts(const ManagedPackage& package, const fs::path& executable,
                                   const ProcessRunner& runner) {
    // With --dry-run brew only reports what --overwrite would replace. A keg-only formula needs
    // --force, without which brew declines to link it.
    CommandArguments arguments{"link", "--overwrite", "--dry-run"};
    if (isKegOnly(package)) arguments.add("--force");
    arguments.add(Operand::name(package.identifier()));
    ProcessResult result = runner.run(executable, arguments, ProcessRunner::Duration(60), {0, 1});
    // The line break keeps the end of one stream from running into the start of the other.
    return conflictOwners(result.stdoutString() + "\n" + result.stderrString());
}

std::vector<std::string> conflictOwners(const std::string& dryRunOutput) {
    static const Regex belonging(R"(belonging to (?<owner>[^\s.]+(?:\.[^\s.]+)*)\.)");
    // Reads the owner from a link target: " -> /opt/homebrew/Cellar/node@20/20.1/bin/node" gives
    // node@20.
    static const Regex cellar(R"( -> \S*/Cellar/(?<owner>[^/\s]+)/)");
    std::vector<std::string> owners;
    for (const Regex* pattern : {&belonging, &cellar}) {
        for (const auto& match : pattern->allMatches(dryRunOutput)) {
            auto owner = match.named("owner");
            // Each owner is kept once, however many files it holds, since every entry can become
            // an unlink command.
            if (owner && std::find(owners.begin(), owners.end(), *owner) == owners.end()) owners.push_back(*owner);
        }
    }
    return owners;
}

LinkPlan planLink(const ManagedPackage& package, const std::vector<std::string>& owners, const ScanReport& report,
                  const fs::path& executable) {
    LinkPlan result;
    if (package.manager() != ManagerKind::brew) {
        result.plan.skipped.push_back(skip(
            package.id(), tr("only Homebrew formulae can be linked", "nur Homebrew-Formeln lassen sich verlinken")));
        return result;
    }
    // A linked formula with owners in the way is still planned; only one without conflicts is
    // skipped.
    if (isLinked(package) && owners.empty()) {
        result.plan.skipped.push_back(skip(package.id(), tr("already linked", "bereits verlinkt")));
        return result;
    }
    std::vector<std::string> candidates;
    // Files that belong to the formula itself are no conflict.
    for (const auto& owner : owners)
        if (owner != package.name) candidates.push_back(owner);
    std::string own = family(package.name);
    // An owner name that could act as an option never reaches `brew unlink`: it is reported like a formula
    // of another family, so nothing changes.
    for (const auto& candidate : candidates)
        if (family(candidate) != own || !Operand::tryName(candidate)) result.foreignOwners.push_back(candidate);
    if (!result.foreignOwners.empty()) return result;

    for (const auto& candidate : candidates) {
        // The built id serves only when the scan report does not list the owner; otherwise the id
        // of the report is used.
        std::string id = ManagedPackage::makeID(ManagerKind::brew, candidate);
        for (const auto& installed : report.packages)
            if (installed.manager() == ManagerKind::brew && installed.name == candidate) {
                id = installed.id();
                break;
            }
        result.plan.commands.push_back(command(executable, {"unlink", Operand::name(candidate)}, id,
                                               tr("Unlinking " + candidate, "Hänge " + candidate + " ab")));
    }
    // The link command is added after the unlinks, because the files must be free before brew can
    // place its own.
    CommandArguments arguments{"link"};
    if (isKegOnly(package)) arguments.add("--force");
    try {
        arguments.add(Operand::name(package.identifier()));
    } catch (const LocalizedError& error) {
        // The unlinks are already queued here. Without clearing them, the plan would detach the
        // other versions and link nothing in their place.
        result.plan.commands.clear();
        result.plan.skipped.push_back(skip(package.id(), error.message()));
        return result;
    }
    std::string folder = executable.parent_path().string();
    std::string what = package.name + " " + package.installedVersion;
    result.plan.commands.push_back(
        command(executable, arguments, package.id(),
                tr("Linking " + what + " into " + folder, "Verlinke " + what + " nach " + folder)));
    return result;
}

ActionPlanner::Plan planUnlink(const ManagedPackage& package, const fs::path& executable) {
    ActionPlanner::Plan plan;
    if (package.manager() == ManagerKind::brew && isLinked(package)) {
        // Optional because Operand::name() can throw, and the name is needed after the try block.
        std::optional<Operand> name;
        try {
            name = Operand::name(package.identifier());
        } catch (const LocalizedError& error) {
            plan.skipped.push_back(skip(package.id(), error.message()));
            return plan;
        }
        plan.commands.push_back(command(executable, {"unlink", *name}, package.id(),
                                        tr("Unlinking " + package.name, "Hänge " + package.name + " ab")));
    } else {
        plan.skipped.push_back(skip(package.id(), tr("not linked", "nicht verlinkt")));
    }
    return plan;
}

} // namespace brindlewick::HomebrewLink
