#pragma once
// uv's tool manager: every tool with its environment folder, extra packages and executables, and — when
// the scan checks for updates — the tools that have a newer release.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class UvToolAdapter : public PackageManagerAdapter {
  public:
    UvToolAdapter();

    // The tools of `uv tool list --show-paths --show-with`, in the order of their lines. `outdated` is the
    // output of `uv tool list --outdated` (nothing when it did not run or failed); `checked` tells whether
    // the update check was asked for. Lines of another shape are skipped; never fails.
    static std::vector<ManagedPackage> parse(const std::string& list, const std::optional<std::string>& outdated,
                                             bool checked);

    // The tool list failing fails the scan; the outdated list failing leaves the tools listed and not checked
    // (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // Operands follow "--", so no tool name can act as an option.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // "name==version" with an exact version; the entry's spec is not used.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // The tool's executables (metadata "binPaths"), its command names ("apps") and its environment folder
    // ("path") as the one size path.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    bool supportsSearch() const override { return true; }
    // The one package-index project of exactly that name, or nothing.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
};

} // namespace brindlewick
