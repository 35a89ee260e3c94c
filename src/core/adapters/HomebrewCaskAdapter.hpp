#pragma once
// Homebrew casks: applications and other binaries Homebrew installs, read from one
// `brew info --json=v2 --installed --cask` document. Casks that install an installer package need
// administrator rights, which Homebrew obtains through sudo itself.
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick {

class HomebrewCaskAdapter : public PackageManagerAdapter {
public:
    HomebrewCaskAdapter() : PackageManagerAdapter(ManagerKind::cask, "brew") {}

    // The installed casks of the document in document order. A document of another shape throws
    // ProcessError::invalidOutput for "brew info --json=v2 --cask". Odd shapes inside `depends_on` lists and
    // artifacts are tolerated (they only lose what cannot be read).
    static std::vector<ManagedPackage> parse(std::string_view infoJSON);
    // The app bundle names a cask package carries (metadata "apps", one a line); empty without them.
    static std::vector<std::string> appNames(const ManagedPackage& package);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<std::vector<std::string>> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    std::vector<std::string> uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // Homebrew installs the current version only; the entry's version is not used.
    std::vector<std::string> installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<IndexRefresh> indexRefresh() const override;
    PrivilegeRequirement updatePrivilege(const ManagedPackage& package) const override;
    PrivilegeRequirement uninstallPrivilege(const ManagedPackage& package) const override;
    PrivilegeRequirement installPrivilege(const std::vector<ManagedPackage>& existing) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    bool supportsSearch() const override { return true; }
    // Through HomebrewSearch with the cask flag.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
