#pragma once
// The Python distributions of the Python that the located pip3 belongs to: installed and newest version,
// whether each was asked for or only pulled in as a dependency, where it lives, which tool installed it,
// whether it is an editable install, its declared licence, and whether changing it needs administrator
// rights (its folder is not writable for the user).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class PipAdapter : public PackageManagerAdapter {
  public:
    PipAdapter();

    // Runs the verbose listing, the not-required listing and (with the outdated check) the outdated listing
    // side by side and joins them on normalised names.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;

    // The packages of the main listing, in its order. `outdated` and `notRequired` are the other two
    // listings, or nothing when they were not run. `isWritable` runs once per distinct location. Throws
    // ProcessError::invalidOutput for listings that are not arrays of name/version objects.
    static std::vector<ManagedPackage> parse(const std::string& list, const std::optional<std::string>& outdated,
                                             const std::optional<std::string>& notRequired,
                                             const std::function<bool(const std::filesystem::path&)>& isWritable);

    // What pip's standard error says when its outdated listing did not reach the package index: its answer is
    // then `[]` with exit code 0 all the same, so the listing proves nothing. The line that says so: "Could not
    // fetch URL <address>: … - skipping", or the warning of the last try of a request after every earlier one
    // broke off ("WARNING: Retrying (Retry(total=0, …)) after connection broken by …"). Nothing when the index
    // answered; a retry that came after a first failure and before the last try is no failure.
    static std::optional<std::string> indexUnreachable(std::string_view standardError);

    // Lower case, then "_" and "." as "-": the form in which pip's listings are joined.
    static std::string normalisedName(const std::string& name);

    // The names after "Required-by:" in the output of `pip3 show`, in order; empty when there is none.
    static std::vector<std::string> parseRequiredBy(const std::string& output);

    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    // Updates itself in its own folder: as root when that folder (links resolved) is not writable.
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The version of pip on the Python package index.
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;

    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // `pip3 show <name>`; throws when pip fails (for example for a name pip no longer knows).
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;

    // The refusal for distributions that Homebrew installed (metadata "installer" is "brew"), or nothing.
    static std::optional<std::string> managedElsewhere(const ManagedPackage& package);

    bool supportsSearch() const override { return true; }
    // The one package-index project of exactly that name, or nothing. The hit carries a note when the
    // Python behind pip refuses pip installs.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // Whether the python3 beside `pip` (symbolic links resolved) is outside a virtual environment and
    // carries the EXTERNALLY-MANAGED marker. Never fails: any problem answers false.
    static bool isExternallyManaged(const std::filesystem::path& pip, const ProcessRunner& runner);
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    // The package's programs, commands, apps, size paths and install marker; only inspects files.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
};

} // namespace brindlewick
