#pragma once
// Homebrew formulae: everything installed is read from one `brew info --json=v2 --installed --formula`
// document, one package per formula with at least one installed keg. The formula and cask adapters share
// the `brew` program and its index refresh.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class HomebrewFormulaAdapter : public PackageManagerAdapter {
  public:
    HomebrewFormulaAdapter();

    // The packages of the document in document order; formulae without an installed keg are left out.
    // A document of another shape throws ProcessError::invalidOutput for "brew info --json=v2"; nothing
    // partial is returned.
    static std::vector<ManagedPackage> parse(std::string_view infoJSON);
    // The dependents named by `brew uses --installed`: every word of the output that does not start with
    // "==>" or "Warning", in order, repeats kept. Whole lines that start with "==>", "Warning" or "Error"
    // are brew's messages and give no names.
    static std::vector<std::string> parseUses(std::string_view output);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // Homebrew installs the current version only; the entry's version is not used.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<IndexRefresh> indexRefresh() const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    // A formula pinned in Homebrew itself is not updated; the reason names what releases the pin
    // (`brindlewick unpin <id> --native`).
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    // Through HomebrewSearch with the formula flag.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // The catalog of `brew info --json=v2 --formula`: every installed keg (the linked one, else the last,
    // active), the stable version when no keg is it (a keg "<stable>_<n>" counts), the versioned formulae
    // as alternatives. Throws ProcessError::invalidOutput ("brew info --json=v2") for output that does not
    // decode; an empty `formulae` list gives an empty catalog.
    static VersionCatalog parseVersions(std::string_view data);
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    // The package's programs, commands, apps, size paths and install marker; only inspects files.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
};

} // namespace brindlewick
