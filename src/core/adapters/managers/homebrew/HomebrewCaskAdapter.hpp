#pragma once
// Homebrew casks: applications and other binaries Homebrew installs, read from one
// `brew info --json=v2 --installed --cask` document. Casks that install an installer package need
// administrator rights, which Homebrew obtains through sudo itself.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class HomebrewCaskAdapter : public PackageManagerAdapter {
  public:
    HomebrewCaskAdapter();
    explicit HomebrewCaskAdapter(const Context& context) : HomebrewCaskAdapter() { context_ = &context; }

    // The installed casks of the document in document order. A document of another shape throws
    // ProcessError::invalidOutput for "brew info --json=v2 --cask". Odd shapes inside `depends_on` lists and
    // artifacts are tolerated (they only lose what cannot be read).
    static std::vector<ManagedPackage> parse(std::string_view infoJSON);
    // The app bundle names a cask package carries (metadata "apps", one a line); empty without them.
    static std::vector<std::string> appNames(const ManagedPackage& package);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // Homebrew installs the current version only; the entry's version is not used.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    std::optional<IndexRefresh> indexRefresh() const override;
    PrivilegeRequirement updatePrivilege(const ManagedPackage& package) const override;
    PrivilegeRequirement uninstallPrivilege(const ManagedPackage& package) const override;
    PrivilegeRequirement installPrivilege(const std::vector<ManagedPackage>& existing) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    // Only a token that could never be handed to Homebrew: casks have no pin of Homebrew's own.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    bool supportsSearch() const override { return true; }
    // Through HomebrewSearch with the cask flag.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    // The package's programs, commands, apps, size paths and install marker; only inspects files.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;

  private:
    // The home folder and environment of the run; without them the hints leave out what lies there.
    const Context* context_ = nullptr;
};

} // namespace brindlewick
