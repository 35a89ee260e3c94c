#pragma once
// Apps installed by hand: the bundles of the two Applications folders that neither the App Store nor a
// Homebrew cask owns (Setapp's apps included). Newest versions come from each app's own update feed; the
// tool never updates an app, and uninstalling moves the bundle into the user's Trash.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/inventory/AppInventory.hpp"
#include "core/inventory/SparkleChecker.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class ManualAppAdapter : public PackageManagerAdapter {
  public:
    // `context` (home folder, environment, metadata dates) must outlive the adapter.
    explicit ManualAppAdapter(const Context& context);

    // A bundle directly inside a folder "Setapp" that lies directly inside a folder "Applications".
    static bool isSetapp(const std::filesystem::path& bundle);
    // The package of a bundle; `release` is the newest item of its feed when one was looked up and answered.
    // Its newest version was checked exactly then, unless Setapp updates it.
    static ManagedPackage package(const AppBundle& bundle, const std::optional<SparkleChecker::Release>& release,
                                  bool checked);
    // The file names of the app bundles installed casks put in place (`brew info --json=v2 --installed
    // --cask`, 60 seconds); empty when brew is missing or fails. Never fails.
    static std::set<std::string> caskAppNames(const ProcessRunner& runner, const Context& context);
    // Whether the path is an app bundle the tool may move: an absolute, normalised path ending in ".app"
    // directly inside one of `roots` or inside a plain sub-folder of one, neither the bundle nor that
    // sub-folder being a symbolic link, and the bundle still a folder.
    static bool isMovableBundle(const std::filesystem::path& bundle, const std::vector<std::filesystem::path>& roots);
    // The bundle with every link resolved when it then lies inside one of `roots`; nothing otherwise.
    static std::optional<Operand> bundleInside(const std::filesystem::path& bundle,
                                               const std::vector<std::filesystem::path>& roots);

    // The fixed mover when it exists: moves into the Trash never use a program found through PATH.
    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return std::nullopt; }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    std::filesystem::path uninstallExecutable(const std::filesystem::path&) const override;
    std::optional<std::filesystem::path> trashedPath(const ManagedPackage& package) const override;
    CommandArguments installArguments(const Packfile::Entry&, bool) const override { return {}; }
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    // Refuses anything but a bundle in one of the Applications folders as the scan reports them.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    // The bundle's Info.plist as one section; nothing when it cannot be read.
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;

  private:
    // The package's bundle when the tool may move it; throws LocalizedError otherwise.
    Operand movableBundle(const ManagedPackage& package) const;

    const Context* context_;
};

} // namespace brindlewick
