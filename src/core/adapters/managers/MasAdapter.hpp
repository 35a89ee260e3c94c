#pragma once
// Apps of the Mac App Store, read through the `mas` program. A package is one app, addressed by its numeric
// App Store identifier; removing an app needs administrator rights, updating and installing do not.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class MasAdapter : public PackageManagerAdapter {
  public:
    MasAdapter();
    explicit MasAdapter(const Context& context) : MasAdapter() { context_ = &context; }

    // The App Store page of an app.
    static std::string appStoreURL(const std::string& identifier);

    // The apps of `mas list`, in the order of its lines. `outdated` is the output of `mas outdated`, or
    // nothing when the update check did not run (then no app has a newest version). Listing lines of another
    // shape are skipped; an outdated line that names no pending update throws ProcessError::invalidOutput.
    static std::vector<ManagedPackage> parse(const std::string& list, const std::optional<std::string>& outdated);

    CommandArguments versionArguments() const override { return {"version"}; }
    // `mas list` and (with the update check) `mas outdated` side by side; either failing fails the scan. An
    // outdated list that cannot be read leaves the apps listed and not checked (PartialScanError).
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    PrivilegeRequirement updatePrivilege(const ManagedPackage&) const override { return PrivilegeRequirement::none; }
    // Removing an app from /Applications needs administrator rights.
    PrivilegeRequirement uninstallPrivilege(const ManagedPackage&) const override { return PrivilegeRequirement::root; }
    PrivilegeRequirement installPrivilege(const std::vector<ManagedPackage>&) const override {
        return PrivilegeRequirement::none;
    }
    // An identifier that could be read as an option is never handed to mas.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    bool supportsSearch() const override { return true; }
    // `mas search <query>`; exit code 1 counts as success. The first `limit` hits in output order.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    bool searchTakesDashQuery() const override { return true; }
    // Lines `<id> <name> (<version>)`; other lines are skipped.
    static std::vector<SearchResult> parseSearch(const std::string& output);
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
