#pragma once
// JavaScript packages installed globally with pnpm, Yarn 1 (classic only) and Bun. Each finds its global root
// in its own way and leaves the reading to JSGlobal; newest versions come from the npm registry. Changing a
// package needs administrator rights exactly when the global root was not writable at scan time.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick {

// The common part: reading a global root, the outdated check, search, details and the command words that
// differ only in their prefix.
class JSGlobalAdapter : public PackageManagerAdapter {
  public:
    using EnvironmentMap = std::map<std::string, std::string>;

    // The packages of the root with, when the options ask for it, their newest versions.
    static std::vector<ManagedPackage> packagesOfRoot(const std::filesystem::path& root, ManagerKind kind,
                                                      const ManagerContext& context);

    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    PrivilegeRequirement cleanupPrivilege(const std::vector<ManagedPackage>& existing) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to the registry's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }

  protected:
    // `addWords` precede the package operands of update and install, `removeWords` the uninstall operand.
    // `processEnvironment` is the tool's own environment, known when the adapter was made from a context;
    // without it the usage hints name no command files.
    JSGlobalAdapter(ManagerKind kind, std::string executableName, CommandArguments addWords,
                    CommandArguments removeWords, std::string detailTitle,
                    std::optional<EnvironmentMap> processEnvironment, std::optional<std::string> home);

    // Where the manager puts its command files, judged by the tool's own environment.
    virtual std::optional<std::filesystem::path> commandFolder() const = 0;

    std::optional<EnvironmentMap> processEnvironment_;
    std::optional<std::string> home_;

  private:
    CommandArguments addWords_;
    CommandArguments removeWords_;
    std::string detailTitle_;
};

class PnpmAdapter : public JSGlobalAdapter {
  public:
    PnpmAdapter();
    explicit PnpmAdapter(const Context& context);

    // The global root is the parent of the node_modules folder `pnpm root --global` prints.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // No dry run: pnpm cannot show what pruning would remove.
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    // The "version" of the registry's pnpm/latest document.
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;
    // pnpm itself is updated with `pnpm self-update`, never removed through the tool.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;

  protected:
    std::optional<std::filesystem::path> commandFolder() const override;
};

class YarnAdapter : public JSGlobalAdapter {
  public:
    YarnAdapter();
    explicit YarnAdapter(const Context& context);

    // Only Yarn 1 has global packages: another major version gives an empty list without asking further.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;

  protected:
    std::optional<std::filesystem::path> commandFolder() const override;
};

class BunAdapter : public JSGlobalAdapter {
  public:
    BunAdapter();
    explicit BunAdapter(const Context& context);

    // BUN_INSTALL_GLOBAL_DIR, else <BUN_INSTALL or ~/.bun>/install/global; no command is run.
    static std::filesystem::path globalRoot(const EnvironmentMap& environment);
    // A release tag "bun-v1.1.30" as 1.1.30; other tags unchanged.
    static std::string releaseVersion(const std::string& tag);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> cleanupArguments(bool dryRun) const override;
    std::optional<ToolUpdate> toolUpdate(const std::filesystem::path& executable) const override;
    std::optional<std::string> latestToolVersion(const ManagerContext& context) const override;

  protected:
    std::optional<std::filesystem::path> commandFolder() const override;
};

} // namespace brindlewick
