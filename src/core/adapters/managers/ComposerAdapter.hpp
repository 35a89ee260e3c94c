#pragma once
// PHP packages installed globally with Composer: the directly required global packages with version and
// description, and — when the scan checks for updates — the newest versions of the outdated ones.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ComposerAdapter : public PackageManagerAdapter {
  public:
    ComposerAdapter();
    explicit ComposerAdapter(const Context& context) : ComposerAdapter() { context_ = &context; }

    // Endpoint name of Composer's own site in Context::endpoints, and its address when none is given.
    static constexpr const char* siteEndpoint = "composer";
    static constexpr const char* defaultSiteAddress = "https://getcomposer.org";

    // The packages of `composer global show --direct --format=json`, in its order. Output that is empty or
    // only white space is no package; a document of another shape throws ProcessError::invalidOutput for
    // "composer global show". `outdated` is the output of `composer global outdated … --format=json`, or
    // nothing when it did not run; when it does not decode, it throws ProcessError::invalidOutput for
    // "composer global outdated" (the scan then lists the packages not checked).
    static std::vector<ManagedPackage> parse(std::string_view list, const std::optional<std::string>& outdated);

    // Whether the standard error of a failed `composer global show` says that there is no global
    // composer.json — the one failure that means "nothing installed globally".
    static bool saysNoGlobalManifest(std::string_view stderrText);

    // Exit code 1 counts as an empty list only when Composer says there is no global composer.json; any other
    // exit 1 fails with the exit-code error. The outdated list failing, or not readable, leaves the packages
    // listed and not checked (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // Operands follow "--", so no package name can act as an option.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // "vendor/name:version" with an exact version; the entry's spec is not used.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    // `composer self-update`, as root when the folder of the (resolved) program is not writable.
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The first stable version of Composer's version list.
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    bool supportsSearch() const override { return true; }
    // `composer search --format=json --no-interaction <query>`; the first `limit` entries in printed order.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // The JSON array of the search; blank output is no hits. Throws ProcessError::invalidOutput
    // ("composer search") for another shape.
    static std::vector<SearchResult> parseSearch(std::string_view output);
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // Packagist's repository metadata of `name`; anything unreadable gives an empty catalog. Never fails.
    static VersionCatalog parseVersions(std::string_view data, const std::string& name);
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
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
