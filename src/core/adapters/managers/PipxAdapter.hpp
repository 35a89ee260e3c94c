#pragma once
// Command-line applications installed with pipx, one virtual environment each: the main package's name and
// version, its commands, the Python version, the install spec when it differs from the package name,
// and the packages injected into the environment. pipx offers no outdated check, so no newest version is
// known and every unpinned application counts as an update candidate.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class PipxAdapter : public PackageManagerAdapter {
  public:
    PipxAdapter();
    explicit PipxAdapter(const Context& context) : PipxAdapter() { context_ = &context; }

    bool supportsOutdatedCheck() const override { return false; }
    // Runs `pipx list --json`; the outdated option is not consulted.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // One package per environment, named by the environment. Throws ProcessError::invalidOutput for a
    // document of another shape.
    static std::vector<ManagedPackage> parse(const std::string& list);

    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // pipx installs by the entry's name (or its spec), not by its identifier.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;

    bool supportsSearch() const override { return true; }
    // The one package-index project of exactly that name, or nothing.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
    // True when the requirement a pipx application was installed from is absent or names the package itself
    // with a single version clause (black==23.1.0, Black_Formatter>=1 for black-formatter): only then may a
    // switch replace it by name==version. Extras, markers, several clauses, addresses and paths are not plain.
    static bool isPlainVersionSpec(const std::optional<std::string>& spec, const std::string& name);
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
