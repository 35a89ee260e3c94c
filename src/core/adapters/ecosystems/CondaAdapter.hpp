#pragma once
// Packages of every environment of conda, mamba or micromamba (whichever is found first): one package per
// package and environment, read from the environment's conda-meta records; newest versions from one
// dry-run update per environment.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class CondaAdapter : public PackageManagerAdapter {
  public:
    CondaAdapter();

    // Root address of the package website used for homepages.
    static constexpr const char* packageSite = "https://anaconda.org";

    struct Environment {
        std::string name;   // "base", the folder name inside an envs folder, else the full prefix
        std::string prefix; // the environment's absolute folder
        friend bool operator==(const Environment&, const Environment&) = default;
    };

    // In order of preference.
    static const std::vector<std::string>& executableNames();
    // The 24 fixed folders searched after the search paths.
    static std::vector<std::filesystem::path> installDirectories(const std::filesystem::path& home);
    // The environments of `env list --json`; empty when the document does not decode.
    static std::vector<Environment> environments(std::string_view listOutput);
    // The packages of one environment's conda-meta folder, sorted by lower-cased name (stable).
    static std::vector<ManagedPackage> packages(const Environment& environment);
    // One record file as a package; nothing when it does not decode (no text name or version).
    static std::optional<ManagedPackage> record(std::string_view data, const Environment& environment,
                                                const std::set<std::string>& requested, bool writable,
                                                const std::optional<std::filesystem::path>& file);
    // Lower-cased names requested by the install, update and remove lines of conda-meta/history.
    static std::set<std::string> requestedSpecs(std::string_view history);
    // The channel name of a channel field or a download address.
    static std::optional<std::string> channelName(const std::optional<std::string>& source);
    // Package name → version of a dry-run update's LINK actions (first wins); empty for conda's document
    // saying there is nothing to update ("success" without "actions"). conda's error document throws
    // LocalizedError with its error; any other answer throws ProcessError::invalidOutput.
    static std::map<std::string, std::string> parseUpdates(std::string_view output);
    // (name, version) pairs of `search --json`, in either conda's or micromamba's form.
    static std::vector<std::pair<std::string, std::string>> parseSearch(std::string_view output);
    // "-p <prefix>" with a prefix; else "-p" for an absolute environment part (only a folder holding a
    // conda-meta folder), "-n" for a name. Throws LocalizedError for a prefix that is no absolute path, an
    // absolute part that is no conda environment, or a name that is no environment name.
    static CommandArguments target(const std::string& environment, const std::optional<std::string>& prefix);

    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    // Fails only when the environment list fails; a dry run that fails or gives an answer that cannot be read
    // keeps the packages, not checked, with its reason as the warning (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // conda removes what depends on a removed package as well: the installed packages of the same
    // environment that need it, directly or through others, from the records' depends lists. Throws when
    // the environment's records cannot be read, so that the dependents count as unknown.
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query stands between wildcards ("*-foo*"), never first in a word.
    bool searchTakesDashQuery() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
};

} // namespace brindlewick
