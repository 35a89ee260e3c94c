#pragma once
// Tools that pixi installs globally into named environments under the pixi home: one package per package
// declared in the global manifest, with the installed version and files from the environment's conda
// records. The scan reads files only; newest versions and search come from the Anaconda package API.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/adapters/ecosystems/PixiManifest.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class PixiAdapter : public PackageManagerAdapter {
  public:
    PixiAdapter();

    // Endpoint name of the Anaconda package API in Context::endpoints; without one nothing is asked.
    static constexpr const char* apiEndpoint = "anaconda";
    // The package site used for homepages.
    static constexpr const char* packageSite = "https://prefix.dev";

    using Environment = PixiEnvironment;

    // One installed conda package of an environment.
    struct Record {
        std::string version;
        std::optional<std::string> build;
        std::optional<std::string> channel;
        std::optional<std::string> license;
        std::filesystem::path file;
        std::set<std::string> binaries; // "files" entries under bin/, without "bin/"
    };

    // PIXI_HOME when set and not empty ("~" expanded), else <HOME>/.pixi.
    static std::filesystem::path home(const std::map<std::string, std::string>& environment);
    // The manifest's environments; throws DocumentError when the text is not TOML (parsePixiManifest).
    static std::vector<Environment> parseManifest(std::string_view text,
                                                  const std::string& source = "pixi-global.toml") {
        return parsePixiManifest(text, source);
    }
    // One package per declared dependency, in manifest order.
    static std::vector<ManagedPackage> packages(const std::vector<Environment>& environments,
                                                const std::filesystem::path& home);
    // Lower-cased package name → record of the folder's .json files (a later file of a name wins).
    static std::map<std::string, Record> condaRecords(const std::filesystem::path& folder);
    // "latest_version" of a package document; throws when the body is no JSON object or the value no text.
    static std::optional<std::string> parseLatest(std::string_view body);
    // conda-forge hits of a search response, exact name first, then shorter names, then by name.
    static std::vector<SearchResult> parseSearch(std::string_view body, const std::string& term);

    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    // A missing manifest is no error: no packages. A manifest that cannot be read or is not TOML is pixi's
    // error (TextFiles::readDocument, parseManifest).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    // The package leaves its environment; the whole environment goes only when it is known to hold
    // nothing else (exactly one declared dependency).
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to the package site's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
