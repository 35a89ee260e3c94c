#pragma once
// The one interface through which the tool knows a package manager or an install source.
//
// There is one adapter per ManagerKind. Adapters never change anything themselves: for changes they return
// argument lists (never containing the executable, never shell-quoted), executables and privileges that the
// planner and executor use; for what they report they run the manager's program through the ManagerContext,
// read files and return plain values. They hold no state beyond their kind and executable name, so one
// instance may serve many threads at once.
//
// Operations that "never fail" swallow every error and answer nothing (or an empty list); the others throw,
// as a rule a ProcessError.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/UsageHints.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ManagerContext.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/Packfile.hpp"
#include "models/VersionCatalog.hpp"
#include "models/SearchResult.hpp"
#include "models/VersionList.hpp"

namespace brindlewick {

struct Context;
struct DetailSection;
class ExecutableLocator;
class ManagedPackage;
class ProcessRunner;
struct ProcessResult;

// How a planned command must run.
enum class PrivilegeRequirement {
    none,        // as the user
    root,        // with administrator rights obtained by the tool
    toolManaged, // as the user; the manager calls sudo itself (the tool may supply the password helper)
};
template <> struct EnumStrings<PrivilegeRequirement> {
    static constexpr std::array<std::pair<PrivilegeRequirement, const char*>, 3> table{{
        {PrivilegeRequirement::none, "none"},
        {PrivilegeRequirement::root, "root"},
        {PrivilegeRequirement::toolManaged, "toolManaged"},
    }};
};
BRINDLEWICK_JSON_ENUM(PrivilegeRequirement)

// A manager's command that refreshes its package index. Refreshes with the same key run once per scan,
// whichever adapter asks first.
struct IndexRefresh {
    std::string key;
    CommandArguments arguments;
    friend bool operator==(const IndexRefresh&, const IndexRefresh&) = default;
};

// How a manager updates itself.
struct ToolUpdate {
    // The program to run when it is not the manager's own executable (for example "rustup" for Cargo).
    std::optional<std::string> executableName;
    CommandArguments arguments;
    PrivilegeRequirement privilege = PrivilegeRequirement::none;
    friend bool operator==(const ToolUpdate&, const ToolUpdate&) = default;
};

class PackageManagerAdapter {
  public:
    PackageManagerAdapter(ManagerKind kind, std::string executableName)
        : kind_(kind), executableName_(std::move(executableName)) {}
    virtual ~PackageManagerAdapter() = default;

    // 1, 2: identity.
    ManagerKind kind() const { return kind_; }
    const std::string& executableName() const { return executableName_; }

    // 3: the arguments that make the program print its version (used by the default detectVersion only).
    virtual CommandArguments versionArguments() const { return {"--version"}; }
    // 4: the manager's program, or nothing when the manager is absent. Default: the locator's lookup of
    // executableName.
    virtual std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const;
    // 5: false when a scan cannot tell outdated packages (the update planner then treats all as outdated).
    virtual bool supportsOutdatedCheck() const { return true; }
    // 6: the installed packages; latestVersion/isOutdated filled when options.checkOutdated and knowable.
    virtual std::vector<ManagedPackage> scan(const ManagerContext& context) const = 0;
    // Whether the package's identifier is a path by the adapter's own definition (an app bundle, a program
    // file), rather than a name from the manager's output that must pass as a name operand. Default: for the
    // install sources, which are named by their paths.
    virtual bool identifierIsPath(const ManagedPackage& package) const;
    // 7: the manager's own version; never fails. Default: versionArguments run through the context's runner
    // with 20 seconds and exit code 0, then extractVersion of stdout + "\n" + stderr.
    virtual std::optional<std::string> detectVersion(const ManagerContext& context) const;
    // 8: argument lists updating the packages of one batch: one list for all, or one per package in order.
    virtual std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const = 0;
    // 8b: true when updateArguments needs each package's newest version (it installs that exact version):
    // an update of named packages then asks for the newest versions first. Default false.
    virtual bool updateNeedsNewestVersion() const { return false; }
    // 9: the argument list removing one package.
    virtual CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const = 0;
    // 10: the program that runs the uninstall arguments. Default: the given program.
    virtual std::filesystem::path uninstallExecutable(const std::filesystem::path& manager) const { return manager; }
    // 11: the program that acts on one identifier; nothing makes planners skip with missingExecutableReason.
    virtual std::optional<std::filesystem::path> packageExecutable(const std::string& identifier,
                                                                   const std::filesystem::path& manager) const;
    // 12: "<display name> is not installed"; the identifier is not part of it.
    virtual std::string missingExecutableReason(const std::string& identifier) const;
    // 13: the argument list that installs one packfile entry; with exactVersion the entry's version exactly.
    // Every adapter provides its own; the empty answer here only stands in while an adapter has none yet
    // (an empty list is never planned as a command).
    virtual CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const;
    // 14: argument lists of the clean-up commands; empty means no clean-up.
    virtual std::vector<CommandArguments> cleanupArguments(bool dryRun) const;
    // The words a clean-up command's title shows for one of those argument lists: by default the list itself,
    // shell-quoted where needed. A manager whose lists start with options that every call of it carries
    // (Nix's experimental features) names the command itself instead, so that the title says what runs.
    virtual std::string cleanupTitleWords(const CommandArguments& arguments) const;
    // 15: the index refresh run once per scan before outdated checks.
    virtual std::optional<IndexRefresh> indexRefresh() const { return std::nullopt; }
    // 16: how the manager located at `executable` updates itself; nothing means no self-update.
    virtual std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const;
    // 17: the newest released version of the manager itself; never fails.
    virtual std::optional<std::string> latestToolVersion(const ManagerContext& context) const;
    // 18-21: privileges. Defaults: root when the package (or, for install/clean-up, any installed package)
    // requires privileges, else none. The defaults do not consult each other.
    virtual PrivilegeRequirement updatePrivilege(const ManagedPackage& package) const;
    virtual PrivilegeRequirement uninstallPrivilege(const ManagedPackage& package) const;
    virtual PrivilegeRequirement installPrivilege(const std::vector<ManagedPackage>& existing) const;
    virtual PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const;
    // 22, 23: a user-visible reason why the package must not be updated / uninstalled through the tool.
    virtual std::optional<std::string> updateBlockReason(const ManagedPackage& package) const;
    virtual std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const;
    // 24: names of installed packages that need the package; may throw.
    virtual std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const;
    // 25: the clues to whether and when the package is used. Default: empty hints.
    virtual UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const;
    // 26: the manager's own description of the package as titled sections; never fails.
    virtual std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                                     const ManagerContext& context) const;
    // 27-30: capabilities and search.
    virtual bool supportsSearch() const { return false; }
    virtual bool supportsExactVersion() const { return false; }
    // The hits of the manager for the query as the user typed it, at most `limit` (1 to 100) unless the
    // manager itself decides; finding nothing is an empty list, a failure throws. Default: no hits.
    virtual std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const;
    // Whether search can take a query that begins with "-" without the manager reading it as an option
    // (it goes after "--", or never reaches an argument list). Default false: such a query is refused.
    virtual bool searchTakesDashQuery() const { return false; }
    virtual bool supportsVersionList() const { return false; }
    // 31: the versions a package can be installed in; only asked when supportsVersionList. May throw.
    virtual VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                                    const ManagerContext& context) const;
    // 32: the argument list that replaces the installed version; nothing when switching is not possible.
    // Default: with supportsExactVersion, installArguments of an entry for the package at that version.
    virtual std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                                   const std::string& version) const;
    // 33: the argument list that reinstalls the installed version; nothing when not offered.
    virtual std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const;
    // The file or folder that uninstalling the package moves into the user's Trash, for sources that own
    // nothing able to remove it (apps, loose programs, version folders). The planner then runs
    // TrashDestination::mover itself with a Trash name no other move of the same plan uses. Default: nothing,
    // the manager's own uninstall arguments run.
    virtual std::optional<std::filesystem::path> trashedPath(const ManagedPackage& package) const;

    // The version token of a program's output: the first match of \d+(?:\.\d+)+[0-9A-Za-z.+-]* in the first
    // non-empty line (any line break counts). A single number is not a version.
    static std::optional<std::string> extractVersion(std::string_view text);

  private:
    ManagerKind kind_;
    std::string executableName_;
};

// The privilege of a manager's self-update that writes into the manager's own folder: none when the folder
// of `executable`, after every symbolic link is resolved, is writable for the user (WriteAccess::isWritable),
// else root. A link in a writable folder into a root-owned one therefore needs root. `isWritable` is the
// test asked (replaceable for tests, which may run as root).
PrivilegeRequirement ownFolderPrivilege(const std::filesystem::path& executable,
                                        const std::function<bool(const std::filesystem::path&)>& isWritable = {});

} // namespace brindlewick
