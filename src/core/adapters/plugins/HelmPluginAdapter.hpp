#pragma once
// Helm plugins, read from Helm's plugins folder: each plugin is a folder with a plugin.yaml, cloned with
// git, unpacked from an archive or linked to a local folder. Git plugins on GitHub learn their newest release
// there; search asks Artifact Hub. `helm` runs only for its version and the `helm plugin` commands.
// Identifiers are "<host>/<owner>/<repo>" for git plugins and the plugin name otherwise.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class HelmPluginAdapter : public PackageManagerAdapter {
  public:
    HelmPluginAdapter();

    // HELM_PLUGINS, else HELM_DATA_HOME/plugins, else XDG_DATA_HOME/helm/plugins (each only when set and
    // not empty, "~" expanded), else <HOME or fallbackHome>/Library/helm/plugins.
    static std::filesystem::path pluginsDirectory(const std::map<std::string, std::string>& environment,
                                                  const std::filesystem::path& fallbackHome);
    // HELM_CACHE_HOME/plugins, else XDG_CACHE_HOME/helm/plugins (each only when set and not empty, "~"
    // expanded), else <HOME or fallbackHome>/Library/Caches/helm/plugins: where Helm keeps the clones its
    // plugin folder links to.
    static std::filesystem::path cacheDirectory(const std::map<std::string, std::string>& environment,
                                                const std::filesystem::path& fallbackHome);
    // One package per entry (names beginning with "." left out) that holds a plugin.yaml, by entry name; no
    // newest versions. A plugin.yaml that cannot be read or is not YAML is Helm's error (FileError,
    // DocumentError). Helm's own folders are `directory` and `cache`: an entry linking anywhere else (a
    // plugin installed from a local folder) is read through its link, its resolved folder as its path and
    // metadata "outsideHelm" set, and never measured; such a link whose folder has no readable plugin.yaml is
    // listed by its entry name. A plugin whose name Helm could not be handed ("-x", "../x") is left out.
    static std::vector<ManagedPackage> packages(const std::filesystem::path& directory,
                                                const std::filesystem::path& cache = {});
    // "<host>/<owner>/<repo>" of a remote's web address; nothing when it has none.
    static std::optional<std::string> sourceID(std::string_view remote);
    // The hits of one Artifact Hub answer; an answer that does not decode gives none.
    static std::vector<SearchResult> parseSearch(std::string_view data);
    // What `helm plugin install` is given for an entry: its spec, else its identifier (with https:// in
    // front of "<host>/<owner>/<repo>"). Nothing when that source is neither a network address of a git
    // repository nor a plain plugin name.
    static std::optional<std::string> installSource(const Packfile::Entry& entry);

    CommandArguments versionArguments() const override { return {"version", "--template", "{{.Version}}"}; }
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // One command per plugin: plugin update <name>.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // plugin install <source> [--version <version>]. Throws LocalizedError for a source installSource
    // refuses or a version that could act as an option.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    // Local and archive plugins cannot be updated by Helm; a name that could act as an option is refused.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to Artifact Hub's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
    // Helm refuses `plugin install --version` over an installed plugin, so switching is not offered.
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
};

} // namespace brindlewick
