#pragma once
// .NET global tools (`dotnet tool install --global`), read from the tool store on disk without running
// dotnet: names, versions and descriptions from each tool's .nuspec, command names from its
// DotnetToolSettings.xml. Newest and published versions come from NuGet's package content endpoint; search
// asks NuGet for packages of type DotnetTool.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class DotnetToolAdapter : public PackageManagerAdapter {
  public:
    using EnvironmentMap = std::map<std::string, std::string>;

    // The NuGet gallery, whose package pages serve as homepages.
    static constexpr const char* gallery = "https://www.nuget.org";
    // Context::endpoints names of NuGet's package content and search services.
    static constexpr const char* contentEndpoint = "nugetContent";
    static constexpr const char* searchEndpoint = "nugetSearch";

    DotnetToolAdapter();
    // With the tool's own environment the usage hints know the tools folder.
    explicit DotnetToolAdapter(const Context& context);

    // <DOTNET_CLI_HOME when set and not empty, else HOME, else fallbackHome>/.dotnet/tools.
    static std::filesystem::path toolsDirectory(const EnvironmentMap& environment, const std::string& fallbackHome);
    // The tools of <toolsDirectory>/.store, sorted by store folder name; never fails.
    static std::vector<ManagedPackage> packages(const std::filesystem::path& toolsDirectory);
    // id, version, description, projectUrl, authors, license (element texts, entities decoded once, trimmed,
    // empty ones left out) and repository (the url attribute of <repository>).
    static std::map<std::string, std::string> parseNuspec(const std::string& text);
    // The first readable <name>/any/DotnetToolSettings.xml, trying target frameworks from the highest name.
    static std::optional<std::string> toolSettings(const std::filesystem::path& toolsFolder);
    static std::vector<std::string> parseCommands(const std::string& xml);
    // Every published version of the package, or nothing when NuGet does not list it (404). Throws HTTPError
    // for a failed request and AnswerError for an answer that is no list of versions.
    static std::optional<std::vector<std::string>> publishedVersions(const std::string& id,
                                                                     const ManagerContext& context);
    // The newest version without "-"; of pre-releases only when there is nothing else.
    static std::optional<std::string> newestStable(const std::optional<std::vector<std::string>>& versions);
    // NuGet's search answer; an answer that does not decode gives no hits.
    static std::vector<SearchResult> parseSearch(const std::string& data);

    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    // Throws HTTPError for a failed request or an error status other than 404.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to NuGet's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;

  private:
    std::optional<std::filesystem::path> toolsDirectory_;
};

} // namespace brindlewick
