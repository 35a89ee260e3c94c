#pragma once
// The packages of the user's Nix profile, as `nix profile` manages them: names and versions come from the
// store paths, entries made with `nix-env` are recognised and not upgraded. There is no outdated check and no
// version list. Every command but the version query carries the experimental-feature switch.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class NixAdapter : public PackageManagerAdapter {
  public:
    // The package search site whose pages serve as homepages.
    static constexpr const char* searchSite = "https://search.nixos.org";

    NixAdapter();

    static const CommandArguments& features();
    // Where Nix puts its program besides the PATH, in search order.
    static std::vector<std::string> installDirectories(const std::string& home, const std::string& user);

    struct StoreName {
        std::string name;
        std::optional<std::string> version;
        bool operator==(const StoreName&) const = default;
    };
    // The name and version of a store path: the hash before the first "-" is dropped, the version starts after
    // the first "-" not followed by a letter ("gnu-tar-1.35" → gnu-tar, 1.35).
    static StoreName storeName(const std::string& path);
    // The packages of `nix profile list --json`, either of its two forms, sorted by lower-cased name. Entries
    // without a store path are left out; other documents give none. Never fails.
    static std::vector<ManagedPackage> parse(const std::string& data);

    struct SearchHit {
        std::string attribute;
        std::optional<std::string> version;
        std::optional<std::string> description;
        bool operator==(const SearchHit&) const = default;
    };
    // The members of `nix search --json`: attribute paths without their package-set and platform pieces.
    static std::vector<SearchHit> parseSearch(const std::string& data);
    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    bool supportsOutdatedCheck() const override { return false; }
    // `nix profile list --json`; a failing command fails the scan.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // One upgrade of the entries not made with nix-env; none left, no command.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // Accepts an attribute name of nixpkgs and "<flake>#<attribute>" where the flake is a registry name or a
    // remote reference; throws LocalizedError for any other installable from outside (a packfile), since a
    // local path would build code from the working folder.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    // "nix store gc …": the command, without the experimental features every call carries before it.
    std::string cleanupTitleWords(const CommandArguments& arguments) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage&, const std::string&) const override {
        return std::nullopt;
    }
};

} // namespace brindlewick
