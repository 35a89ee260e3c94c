#pragma once
// MacPorts: the active ports with their versions and variants, which of them the user asked for, and —
// when the scan checks for updates — their newest versions. Commands that change ports need administrator
// rights exactly when the MacPorts prefix is not writable for the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ProcessError;

class MacPortsAdapter : public PackageManagerAdapter {
  public:
    MacPortsAdapter();

    // MacPorts refuses to work after a macOS upgrade until its ports are migrated; it then says
    // "platform mismatch" on standard error. That case gets a message that tells the user what to do.
    class MacPortsError : public LocalizedError {
      public:
        enum class Case { migrationNeeded };
        explicit MacPortsError(Case which = Case::migrationNeeded);
        Case which() const { return which_; }
        static MacPortsError migrationNeeded() { return MacPortsError(Case::migrationNeeded); }

      private:
        Case which_;
    };

    // The web page that explains the migration; ends both texts of the migration error.
    static constexpr const char* migrationGuideURL = "https://trac.macports.org/wiki/Migration";

    // Throws the migration error when `error` is a non-zero exit whose standard error says "platform
    // mismatch"; returns otherwise (the caller rethrows the original). Time-outs are never translated, even
    // when their partial output says so. The search, version and variant commands use it too.
    static void throwIfMigrationNeeded(const ProcessError& error);

    // The MacPorts prefix of a `port` program: the folder two levels above it, after resolving symbolic
    // links, so that a link in a writable folder does not pass for a writable installation. When the path
    // cannot be resolved it is taken as given.
    static std::filesystem::path prefix(const std::filesystem::path& executable);

    // The packages of `port -q installed`, in the order of its lines; only active versions count.
    // `outdated` is the output of `port -q outdated`, or nothing when the update check did not run.
    // Listing lines of another shape are skipped; an outdated line that names no outdated port (nor is the
    // list's heading or the line saying none is) throws ProcessError::invalidOutput.
    static std::vector<ManagedPackage> parse(const std::string& installed, const std::string& requested,
                                             const std::optional<std::string>& outdated, bool prefixWritable);

    // The port names of `port -q dependents <name>`, in order, duplicates kept; the line saying that a
    // port has no dependents gives nothing. Never fails.
    static std::vector<std::string> parseDependents(const std::string& text);

    CommandArguments versionArguments() const override { return {"version"}; }
    // Runs the installed, requested and (with the update check) outdated lists side by side. Any of them
    // failing fails the scan; "platform mismatch" becomes the migration error. An outdated list that cannot
    // be read leaves the ports listed and not checked (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // MacPorts installs by name only; the version is not used.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    // One rule for both: root when no port is installed (the prefix then tells nothing) or the first
    // installed port needs privileges.
    PrivilegeRequirement installPrivilege(const std::vector<ManagedPackage>& existing) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    // A port name that could be read as an option is never handed to MacPorts.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // Runs `port -q dependents <name>`; failures are the runner's, never translated.
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    // `port -q search --line <query>`; exit code 1 counts as success. "platform mismatch" in either output
    // throws the migration error. The best `limit` hits by rank.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // Tab-separated lines: name, version, (unused), description. Lines of another shape are skipped.
    static std::vector<SearchResult> parseSearch(const std::string& output);
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    // The installed versions of `port -q installed` ("  foo @2.1_0+universal (active)") and the port's
    // current version (appended unless an installed version begins with it and "_"). Never fails.
    static VersionCatalog parseVersions(const std::string& installed, const std::optional<std::string>& latest);
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
    // What the manager itself reports about the package; never fails (fewer sections instead).
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
};

} // namespace brindlewick
