#pragma once
// Packages installed with pkgm, the installer of the pkgx ecosystem, in /usr/local/pkgs and ~/.local/pkgs:
// each project folder holds one folder per installed version (v20.11.0). Newest versions come from
// `pkgm outdated`; search asks the separate program `pkgx` which packages provide a command.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class PkgxAdapter : public PackageManagerAdapter {
  public:
    // The pkgx website, whose package pages serve as homepages.
    static constexpr const char* website = "https://pkgx.dev";

    PkgxAdapter();

    // Project path ("nodejs.org", "github.com/cli/cli") → versions without their "v", in walk order.
    using VersionsMap = std::map<std::string, std::vector<std::string>>;

    // The packages below <prefix>/pkgs of every prefix, sorted by lower-cased identifier (stable, so a
    // project under two prefixes appears twice, in prefix order). Never fails.
    static std::vector<ManagedPackage> packages(const std::vector<std::filesystem::path>& prefixes);
    // Walks one folder: version entries (v1.2…) of a non-empty project are recorded, links such as v20 or v*
    // are skipped, other folders are walked down to four project levels.
    static void collectVersions(const std::filesystem::path& folder, const std::vector<std::string>& project, int depth,
                                VersionsMap& into);
    // Project → newest version of `pkgm outdated` lines (colour codes removed); nothing for empty output. A
    // line that names no outdated package throws ProcessError::invalidOutput.
    static std::map<std::string, std::string> parseOutdated(const std::string& text);
    // The project paths of `pkgx -Q` output, in order.
    static std::vector<std::string> parseQuery(const std::string& text);
    // A pkgm wrapper script: "#!" at the first byte, "/pkgs/" and "exec " within the first 1024 bytes.
    static bool ownsScript(const std::filesystem::path& file);
    // A pkgx shim: the first non-empty line of the first 256 bytes starts with "#!" and names pkgx.
    static bool isShim(const std::filesystem::path& file);

    // The inventory of /usr/local and ~/.local; with the outdated check `pkgm outdated` (exit 0 or 1), whose
    // failure fails the scan. An outdated list that cannot be read leaves the packages listed and not checked
    // (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // One `install <project>@<newest>` per package with a known newest version. Packages without one get no
    // command: the bare `pkgm update` would update everything, pinned packages included.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    bool updateNeedsNewestVersion() const override { return true; }
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    // A single word only. A project path is answered without running anything; otherwise `pkgx -Q` (30 s,
    // exit 0–2) names the projects that provide the command; no pkgx program gives no hits.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // A term that is no plain name (one beginning with "-" among them) never reaches pkgx.
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
