#pragma once
// Packages installed globally with npm: each top-level global package with its installed and newest version,
// its folder, its declared licence and whether it was linked from a local folder. Changing them needs
// administrator rights exactly when npm's global folder is not writable for the user.
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick {

class NpmAdapter : public PackageManagerAdapter {
  public:
    NpmAdapter() : PackageManagerAdapter(ManagerKind::npm, "npm") {}

    // Runs `npm ls --global --depth=0 --json`, `npm root --global` and (with the outdated check)
    // `npm outdated --global --json` side by side. A list run that exits with 254 because the global folder
    // does not exist yet (ENOENT) means "nothing installed".
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;

    // The packages of the list document. `outdated` is the outdated document, or nothing when no check was
    // made (then no newest versions are known); blank outdated output means "nothing outdated". Throws
    // ProcessError::invalidOutput for documents of another shape.
    static std::vector<ManagedPackage>
    parse(const std::string& list, const std::optional<std::string>& outdated, bool globalRootWritable);

    std::vector<std::vector<std::string>>
    updateArguments(const std::vector<ManagedPackage>& packages) const override;
    std::vector<std::string> uninstallArguments(const ManagedPackage& package,
                                                bool ignoreDependencies) const override;
    std::vector<std::string> installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<std::vector<std::string>> cleanupArguments(bool dryRun) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;

    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
};

} // namespace brindlewick
