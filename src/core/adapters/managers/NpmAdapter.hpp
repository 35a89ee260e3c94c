#pragma once
// Packages installed globally with npm: each top-level global package with its installed and newest version,
// its folder, its declared licence and whether it was linked from a local folder. Changing them needs
// administrator rights exactly when npm's global folder is not writable for the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class NpmAdapter : public PackageManagerAdapter {
  public:
    NpmAdapter();

    // Runs `npm ls --global --depth=0 --json`, `npm root --global` and (with the outdated check)
    // `npm outdated --global --json` side by side. A list run that exits with 254 because the global folder
    // does not exist yet (ENOENT) means "nothing installed".
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;

    // The packages of the list document. `outdated` is the outdated document, or nothing when no check was
    // made (then no newest versions are known); blank outdated output means "nothing outdated". Throws
    // ProcessError::invalidOutput for documents of another shape.
    static std::vector<ManagedPackage> parse(const std::string& list, const std::optional<std::string>& outdated,
                                             bool globalRootWritable);

    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    // Updates itself in its own folder: as root when that folder (links resolved) is not writable.
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The "version" of the registry's latest-version document of npm (/npm/latest).
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;

    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;

    bool supportsSearch() const override { return true; }
    // `npm search --json --searchlimit=<limit> <query>`; npm applies the limit. A registry that offers no
    // search answers 404, which npm reports with a non-zero exit: that fails this manager's search only.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // The JSON array of `npm search --json`; blank output is no hits. Throws ProcessError::invalidOutput
    // ("npm search --json") for another shape.
    static std::vector<SearchResult> parseSearch(const std::string& output);
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // The document of `npm view <name> versions time dist-tags --json`; anything unreadable gives an
    // empty catalog. Never fails.
    static VersionCatalog parseVersions(std::string_view data);
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    // The package's programs, commands, apps, size paths and install marker; only inspects files.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    // The command names a package declares in its package.json: the keys of a "bin" object (sorted), the
    // last part of the package name for a "bin" text, nothing otherwise or when the file cannot be read.
    static std::vector<std::string> binNames(const std::filesystem::path& packageJSON, const std::string& package);
};

} // namespace brindlewick
