#pragma once
// Programs installed with `cargo install`: each crate with its version, the source it came from when
// Cargo names one, and its executables. Cargo offers no outdated check here, so no newest version is known
// and every unpinned crate counts as an update candidate.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class Environment;

class CargoAdapter : public PackageManagerAdapter {
  public:
    // Without a context the adapter does not know where Cargo puts executables, and its usage hints hold
    // command names only.
    CargoAdapter();
    explicit CargoAdapter(const Context& context);

    // Cargo's home folder: CARGO_HOME when set (also when set to an empty value), else ".cargo" in the home
    // folder.
    static std::filesystem::path cargoHome(const Environment& environment, const std::filesystem::path& home);

    // The crates of `cargo install --list`, in Cargo's order. Lines of another shape are skipped; never
    // fails.
    static std::vector<ManagedPackage> parse(const std::string& text);
    // The crate's commands (metadata "apps") and, for each, its file in the "bin" folder of `cargoHome`
    // as executable and as size path.
    static UsageHints usageHintsIn(const ManagedPackage& package,
                                   const std::optional<std::filesystem::path>& cargoHome);

    bool supportsOutdatedCheck() const override { return false; }
    // Runs `cargo install --list`; the outdated option is not consulted and nothing goes to the network.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // An update is an install, one command per crate: by name from the registry, or again from the Git
    // repository or folder that metadata "spec" names. Operands follow "--", so no crate name can act as an
    // option.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    // rustup updates the toolchain, Cargo included.
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The newest stable toolchain by `rustup check` (60 s; exit 100 means an update is available).
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    // A crate from a source that is neither the registry, a Git address nor a folder is not updated.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    bool supportsSearch() const override { return true; }
    // `cargo search <query> --limit <min(limit, 100)> --color never`; every matching line is a hit.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // Lines `name = "version"    # description`; other lines are skipped.
    static std::vector<SearchResult> parseSearch(const std::string& output);
    // The crate's page on the registry's website.
    static std::string crateURL(const std::string& name);
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // The crates registry's versions document. Throws ProcessError::invalidOutput ("<host> versions").
    static VersionCatalog parseVersions(std::string_view data, const std::string& host = "crates.io");
    // A crate from a Git repository or a folder is built again from there; switching is only offered for
    // crates of the registry (the registry's crate of the same name would be another program).
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;

  private:
    std::optional<std::filesystem::path> cargoHome_;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
};

} // namespace brindlewick
