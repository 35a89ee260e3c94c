#pragma once
// Programs installed with `go install`: the build information `go version -m` reads from every program of
// Go's program folder, newest versions from one `go list` module query. Programs built from a local
// checkout are marked and not updated. Every go command runs in an empty folder of its own, so that no
// go.mod of the user's working folder is read or rewritten.
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class GoAdapter : public PackageManagerAdapter {
  public:
    GoAdapter();

    // The Go package documentation site used for homepages.
    static constexpr const char* documentationSite = "https://pkg.go.dev";

    // Extra environment of every module query.
    static const std::map<std::string, std::string>& queryEnvironment();

    // The program folder from `go env GOBIN GOPATH`: GOBIN, else the first GOPATH entry's bin, else
    // <home>/go/bin.
    static std::filesystem::path binDirectory(std::string_view goEnv, const std::filesystem::path& home);
    // The programs of `go version -m <folder>`, sorted by lower-cased command name.
    static std::vector<ManagedPackage> parse(std::string_view output, bool writable);
    // Not a local build and from a known module.
    static bool isRelease(const ManagedPackage& package);
    // Module path → newest version of a `go list -m -json -e` output (JSON values one after another); modules
    // with errors or of another shape are left out. Output that is not JSON throws DecodingError.
    static std::map<std::string, std::string> parseLatest(std::string_view output);
    // What the scan's `go list -m -json -e <module>@latest …` told of the `asked` modules: module path → newest
    // version, and the first failure when a module came back with go's error (offline, as a rule) or with no
    // answer at all. A value that is no module with a version or an error throws ProcessError::invalidOutput;
    // output that is not JSON throws DecodingError.
    struct Newest {
        std::map<std::string, std::string> versions;
        std::exception_ptr failure;
    };
    static Newest parseNewest(std::string_view output, const std::set<std::string>& asked);
    // "v" put in front of a version that starts with a digit.
    static std::string goVersion(const std::string& version);
    // The module paths a query may name, longest first; none when it does not look like a module path.
    static std::vector<std::string> moduleCandidates(const std::string& query);
    // The versions of the first module of a `go list -m -versions -json` output; output that is not JSON
    // throws DecodingError.
    static VersionCatalog parseVersions(std::string_view output, const std::optional<std::string>& installed);

    CommandArguments versionArguments() const override { return {"version"}; }
    // Fails when `go env` or `go version -m` fails; a newest-version query that fails, answers something that
    // cannot be read or reports a module's error keeps the programs, those it could not tell not checked, and
    // is shown as a warning (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // A program built from files ("command-line-arguments") has no package path and is named by its file.
    bool identifierIsPath(const ManagedPackage& package) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    // Moves the program file to the Trash.
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    std::filesystem::path uninstallExecutable(const std::filesystem::path& manager) const override;
    std::optional<std::filesystem::path> trashedPath(const ManagedPackage& package) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    // Only an absolute program path directly inside the program folder the scan found is moved.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // A query that is no module path (one beginning with "-" among them) never reaches go.
    bool searchTakesDashQuery() const override { return true; }
    bool supportsVersionList() const override { return true; }
    VersionCatalog versions(const std::string& identifier, const ManagedPackage* installed,
                            const ManagerContext& context) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;
};

} // namespace brindlewick
