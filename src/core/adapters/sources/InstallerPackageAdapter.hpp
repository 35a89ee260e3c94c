#pragma once
// What macOS installer packages put on the Mac, as the system's installer receipts record it, without
// Apple's own packages. Read-only: updating and removing are always refused with a hint. Receipts that
// differ only in a trailing build number (repeated installs of one product) are shown as one entry.
#include <filesystem>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class InstallerPackageAdapter : public PackageManagerAdapter {
  public:
    InstallerPackageAdapter();

    static constexpr const char* receiptsDirectory = "/var/db/receipts";

    // The packages of the ids (Apple's and empty ids left out) with their receipts "<id>.plist" in the
    // folder, grouped by the id without a trailing run of six or more digits (the latest install wins) and
    // sorted by identifier. An unreadable receipt still gives a package, with "–" as its version.
    static std::vector<ManagedPackage> packages(const std::vector<std::string>& ids,
                                                const std::filesystem::path& receiptsFolder);

    // `pkgutil --pkgs`; its failure fails the scan.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return std::nullopt; }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    CommandArguments installArguments(const Packfile::Entry&, bool) const override { return {}; }
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // "Installer receipt" (`--pkg-info-plist`) and "Installed files (<count>)" (`--files`), run side by side.
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
};

} // namespace brindlewick
