#pragma once
// The gems of the Ruby whose `gem` program is found on the search path, read from gem's plain-text listing:
// the first version on a gem's line is the installed one, further versions are listed as well, a default gem
// shipped with Ruby is marked, and changing gems needs administrator rights exactly when the gem folder is
// not writable for the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class GemAdapter : public PackageManagerAdapter {
  public:
    GemAdapter();

    // Runs `gem list --local`, `gem environment gemdir` and (with the outdated check) `gem outdated` side by
    // side.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;

    // The gems of the listing, in its order (listing lines of another shape are skipped). `outdated` is the
    // outdated report, or nothing when no check was made; a report holding a line that names no outdated gem
    // throws ProcessError::invalidOutput.
    static std::vector<ManagedPackage> parse(const std::string& list, const std::optional<std::string>& outdated,
                                             bool gemDirWritable);

    // The gems listed under "Used by" in the block of `gem dependency <gem> --reverse-dependencies` that
    // belongs to `gem`, versions stripped, each once, in order of first appearance.
    static std::vector<std::string> parseReverseDependencies(const std::string& output, const std::string& gem);

    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    // Updates itself in its own folder: as root when that folder (links resolved) is not writable.
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The newest rubygems-update on the RubyGems API.
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;

    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;

    bool supportsSearch() const override { return true; }
    // Asks the RubyGems search API (endpoint "rubygems", else the public registry) without running gem; a
    // 404 is no hits. The best `limit` hits by rank.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // The JSON array of the search API. Throws ProcessError::invalidOutput ("<host> search") for another
    // shape.
    static std::vector<SearchResult> parseSearch(std::string_view body, const std::string& host);
    static constexpr const char* registryEndpoint = "rubygems";
    static constexpr const char* defaultRegistryAddress = "https://rubygems.org";
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // The registry's versions document (one entry per platform; the first of each number is kept), with
    // the installed versions marked. Throws ProcessError::invalidOutput ("<host> versions").
    static VersionCatalog parseVersions(std::string_view data, const std::string& host = "rubygems.org",
                                        const ManagedPackage* installed = nullptr);
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    // The package's programs, commands, apps, size paths and install marker; only inspects files.
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
};

} // namespace brindlewick
