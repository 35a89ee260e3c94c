#pragma once
// Loose command-line programs in the usual personal and local program folders that no package manager,
// version manager, app bundle or SDK owns: programs copied there by hand or by a vendor's installer, links
// into installed frameworks (one entry per framework version), programs of `go install` when Go itself is
// missing, and pkgx shims. Never updated; framework links are never removed; anything else moves into the
// user's Trash.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/SystemFolders.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class StandaloneToolAdapter : public PackageManagerAdapter {
  public:
    // `context` (home folder, environment) must outlive the adapter.
    explicit StandaloneToolAdapter(const Context& context);

    // Path fragments of folders that package and version managers own; a program whose path (after its
    // link) contains one belongs to them.
    static const std::vector<std::string>& managedMarkers();

    // `system`'s /usr/local/bin, ~/.local/bin, ~/bin and, with includingGo, GOBIN (else ~/go/bin) and
    // GOPATH/bin; duplicates removed.
    static std::vector<std::filesystem::path> defaultDirectories(bool includingGo, const std::filesystem::path& home,
                                                                 const std::map<std::string, std::string>& environment,
                                                                 const SystemFolders& system = {});
    // The programs of the folders as packages: single programs in scan order, then framework groups.
    static std::vector<ManagedPackage> scan(const std::vector<std::filesystem::path>& directories);

    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return std::nullopt; }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    std::filesystem::path uninstallExecutable(const std::filesystem::path&) const override;
    std::optional<std::filesystem::path> trashedPath(const ManagedPackage& package) const override;
    CommandArguments installArguments(const Packfile::Entry&, bool) const override { return {}; }
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    // Framework groups are never removed; a path that is not an entry directly inside one of the scanned
    // folders is never moved.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    // "Standalone tool": the file type by `/usr/bin/file -b` (10 seconds; "?" when it fails) and a framework
    // group's commands.
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;

  private:
    // The scanned program folder the package lies directly in (by its written path); nothing otherwise.
    std::optional<std::filesystem::path> programFolder(const ManagedPackage& package) const;
    // The program as the operand of a move into the Trash; throws LocalizedError when the tool may not move it.
    Operand movableProgram(const ManagedPackage& package) const;
    const Context* context_;
};

} // namespace brindlewick
