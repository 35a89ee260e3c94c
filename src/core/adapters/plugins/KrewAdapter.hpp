#pragma once
// kubectl plugins installed with krew. krew's own files are read instead of asking krew: one receipt per
// installed plugin lists the packages, the local clone of the plugin index gives newest versions and search
// hits. `kubectl-krew` runs only for its version, the index refresh and install, upgrade and uninstall.
// Identifiers are the plugin name for the standard index and "<index>/<name>" for any other.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class KrewAdapter : public PackageManagerAdapter {
  public:
    KrewAdapter();

    // KREW_ROOT when set and not empty ("~" expanded), else <HOME>/.krew (HOME as it stands), else
    // <fallbackHome>/.krew.
    static std::filesystem::path root(const std::map<std::string, std::string>& environment,
                                      const std::filesystem::path& fallbackHome);
    // A leading "v" dropped when a numeral follows it ("v0.4.4" gives "0.4.4", "vNext" stays).
    static std::string normalizedVersion(std::string_view version);
    // One package per receipts/*.yaml, in file-name order; with checkOutdated the newest version from the
    // plugin's index manifest. Runs no process. A receipt that cannot be read or is not YAML is krew's error
    // (FileError, DocumentError); so is such an index manifest, but thrown as a PartialScanError that keeps
    // the packages.
    static std::vector<ManagedPackage> packages(const std::filesystem::path& root, bool checkOutdated);
    // spec.version of index/<index>/plugins/<name>.yaml, normalised; nothing when the file is absent (the
    // index no longer has the plugin). Throws FileError or DocumentError for a file that cannot be read or is
    // not YAML, LocalizedError for one without the version.
    static std::optional<std::string> indexVersion(const std::filesystem::path& root, const std::string& index,
                                                   const std::string& name);
    // Plugins of the standard index whose name, else description, contains the query (case-insensitive):
    // exact names first, then names containing it, then description hits, each by name. Throws as
    // indexVersion for a manifest that cannot be read or is not YAML.
    static std::vector<SearchResult> search(const std::string& query, const std::filesystem::path& root);
    // Whether a name may reach krew: "<plugin>" or "<index>/<plugin>" of letters, digits, ".", "_" and "-",
    // each piece starting with a letter or digit.
    static bool isPluginName(std::string_view identifier);

    // Runs `kubectl-krew` on the search path, else <root>/bin/kubectl-krew (root from the locator's
    // environment).
    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // The last word of the "GitTag" line of `kubectl-krew version`, normalised.
    std::optional<std::string> detectVersion(const ManagerContext& context) const override;
    // One command for all: upgrade <name> …
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // install <identifier>; the version is not used. Throws LocalizedError for a name of another form.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<IndexRefresh> indexRefresh() const override { return IndexRefresh{"krew", {"update"}}; }
    // A plugin name that could act as an option is refused.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // The command link under bin, "kubectl <name>", the plugin's store folder (beside the receipts folder
    // of its receipt) and the receipt as install marker.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query is matched against the local index; it never reaches an argument list.
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
