#pragma once
// Lua modules (rocks) managed with luarocks: the installed and the outdated rocks from luarocks' own
// tab-separated porcelain lists, search through luarocks itself. No files are read, nothing is asked over
// the network by the tool.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class LuaRocksAdapter : public PackageManagerAdapter {
  public:
    LuaRocksAdapter();

    // The LuaRocks web site used for homepages.
    static constexpr const char* webSite = "https://luarocks.org";

    // `list --porcelain`: one package per rock (its newest version, with that line's tree), by name.
    static std::vector<ManagedPackage> parseList(std::string_view output);
    // `list --outdated --porcelain`: rock name → newest version; nothing for empty output. A line that is not
    // "<name>\t<installed>\t<available>…" throws ProcessError::invalidOutput.
    static std::map<std::string, std::string> parseOutdated(std::string_view output);
    // Whether `list --outdated` reached no rocks server: it then lists nothing and exits 0 all the same, with
    // one "Warning: Failed searching manifest: Failed downloading <address>/manifest-5.1 - …" on standard error
    // per server it tried. The last such line, or nothing when a rock is listed or no server failed. A server
    // that failed before another one answered warns the same way: with nothing listed the two cannot be told
    // apart, and the rocks are then not checked rather than current.
    static std::optional<std::string> manifestUnreachable(std::string_view output, std::string_view standardError);
    // `search --porcelain`: one hit per rock with its newest version, in the order of first appearance.
    static std::vector<SearchResult> parseSearch(std::string_view output);
    // A rock's name as an operand: a package name that is no rockspec or rock file, folder or address.
    // Throws LocalizedError otherwise.
    static Operand rockOperand(const std::string& name);

    // Fails when the list fails; a failing outdated list keeps the packages and is shown as a warning.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes after "--".
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
