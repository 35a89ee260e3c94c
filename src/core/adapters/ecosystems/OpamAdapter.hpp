#pragma once
// OCaml packages managed with opam: the installed packages from opam's tab-separated columns, install
// reasons from its list of installed roots, newer versions from its list of upgradable packages, search
// through opam itself. No files are read, nothing is asked over the network by the tool.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class OpamAdapter : public PackageManagerAdapter {
  public:
    OpamAdapter();

    // The OCaml package site used for homepages.
    static constexpr const char* packageSite = "https://ocaml.org";
    // The column separator opam is asked to print: U+241F (a visible sign, since no argument holds a control
    // character such as a tab), which no name, version or synopsis holds in practice.
    static constexpr const char* columnSeparator = "\xE2\x90\x9F";
    // An opam package name as an operand: a package name that is no path (no "/" or "\\"), since opam reads
    // those as folders to pin. Throws LocalizedError otherwise.
    static Operand packageOperand(const std::string& name);

    // Installed list; install reasons from `roots` (unknown without a set), in the order of the lines.
    static std::vector<ManagedPackage> parseList(std::string_view output,
                                                 const std::optional<std::set<std::string>>& roots);
    // One name a line (trimmed; empty and "#" lines dropped).
    static std::set<std::string> parseNames(std::string_view output);
    // Package name → the newest of its available versions (pieces that begin with no digit are none). A line
    // that is no heading and no "<name><separator><versions>" throws ProcessError::invalidOutput.
    static std::map<std::string, std::string> parseUpgradable(std::string_view output);
    static std::vector<SearchResult> parseSearch(std::string_view output);

    // Fails when the installed list fails; a failing upgradable list keeps the packages and is shown as a
    // warning.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    std::optional<IndexRefresh> indexRefresh() const override { return IndexRefresh{"opam", {"update"}}; }
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    // opam removes the installed packages that depend on a removed one as well: they are listed here
    // (directly or through others). A failing query throws, so that they count as unknown.
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes after "--".
    bool searchTakesDashQuery() const override { return true; }
};

} // namespace brindlewick
