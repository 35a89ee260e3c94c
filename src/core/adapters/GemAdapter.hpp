#pragma once
// The gems of the Ruby whose `gem` program is found on the search path, read from gem's plain-text listing:
// the first version on a gem's line is the installed one, further versions are listed as well, a default gem
// shipped with Ruby is marked, and changing gems needs administrator rights exactly when the gem folder is
// not writable for the user.
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick {

class GemAdapter : public PackageManagerAdapter {
  public:
    GemAdapter() : PackageManagerAdapter(ManagerKind::gem, "gem") {}

    // Runs `gem list --local`, `gem environment gemdir` and (with the outdated check) `gem outdated` side by
    // side.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;

    // The gems of the listing, in its order. `outdated` is the outdated report, or nothing when no check was
    // made. Lines of another shape are skipped; never fails.
    static std::vector<ManagedPackage> parse(const std::string& list,
                                             const std::optional<std::string>& outdated, bool gemDirWritable);

    // The gems listed under "Used by" in the block of `gem dependency <gem> --reverse-dependencies` that
    // belongs to `gem`, versions stripped, each once, in order of first appearance.
    static std::vector<std::string> parseReverseDependencies(const std::string& output,
                                                             const std::string& gem);

    std::vector<std::vector<std::string>>
    updateArguments(const std::vector<ManagedPackage>& packages) const override;
    std::vector<std::string> uninstallArguments(const ManagedPackage& package,
                                                bool ignoreDependencies) const override;
    std::vector<std::string> installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::vector<std::vector<std::string>> cleanupArguments(bool dryRun) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    std::vector<std::string> dependents(const ManagedPackage& package,
                                        const ManagerContext& context) const override;

    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    bool supportsVersionList() const override { return true; }
};

} // namespace brindlewick
