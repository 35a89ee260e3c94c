#pragma once
// Extensions of five editors of the VS Code family as one manager. Each editor's own record of installed
// extensions (extensions/extensions.json in its data folder) and each extension's package.json are read
// from disk; the editor's command-line program installs, updates and removes. Identifiers are the extension
// id for VS Code and "<editor key>/<extension id>" for the others; the key chooses the program, the id alone
// goes on the command line. Newest versions and search come from the Marketplace (VS Code, Insiders) and
// Open VSX (Cursor, VSCodium, Windsurf).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SystemFolders.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class EditorExtensionAdapter : public PackageManagerAdapter {
  public:
    struct Editor {
        std::string key;
        std::string name;
        std::string command;
        std::string app;
        std::string dataFolder;
        bool openVSX = false;
    };
    // VS Code, VS Code Insiders, Cursor, VSCodium, Windsurf: the order chooses the manager's program and the
    // order of the scan.
    static const std::vector<Editor>& editors();

    // The texts read from one extension folder's package.json, placeholders ("%name%") resolved through
    // package.nls.json.
    struct Manifest {
        std::optional<std::string> displayName;
        std::optional<std::string> description;
        std::optional<std::string> repository;
        explicit Manifest(const std::filesystem::path& folder);
    };

    // Without a context, the programs of single packages are looked up in the process's own environment.
    EditorExtensionAdapter();
    explicit EditorExtensionAdapter(const Context& world) : EditorExtensionAdapter() { world_ = &world; }

    // The editor named by an identifier and the extension id: no "/" is VS Code; otherwise the text before
    // the first "/" must equal an editor key exactly. Nothing for an unknown key.
    static std::optional<std::pair<Editor, std::string>> split(const std::string& identifier);
    // The editor's program: on the locator's search path, else inside its app in the Applications folder of
    // all users (`applications`), else inside its app in <home>/Applications.
    static std::optional<std::filesystem::path>
    cli(const Editor& editor, const ExecutableLocator& locator, const std::filesystem::path& home,
        const std::filesystem::path& applications = SystemFolders().applications);
    // The extensions recorded in <folder>/extensions.json for one editor, by lower-cased identifier, without
    // newest versions. An unreadable or undecodable file gives none.
    // Extensions whose id is no "<publisher>.<name>" are left out; a folder recorded outside `folder` is never
    // read or measured (the extension is listed without it).
    static std::vector<ManagedPackage> installed(const std::filesystem::path& folder, const Editor& editor);
    // An extension id "<publisher>.<name>" as an operand: the editor's program also installs VSIX files by
    // path, so nothing else passes. Throws LocalizedError otherwise.
    static Operand extensionOperand(const std::string& id);
    // Newest version by package ID from both galleries: Marketplace ids in batches of 50, one after the
    // other; Open VSX one request per extension, at most eight at a time. The first gallery request that
    // fails ends the look-up with its error (the galleries' HTTPError or ProcessError).
    static std::map<std::string, std::string> latestVersions(const std::vector<ManagedPackage>& packages,
                                                             const ManagerContext& context);

    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // The program of the editor the identifier names; the located manager is not used.
    std::optional<std::filesystem::path> packageExecutable(const std::string& identifier,
                                                           const std::filesystem::path& manager) const override;
    std::string missingExecutableReason(const std::string& identifier) const override;
    // --install-extension <id>[@<version>] --force. Throws LocalizedError for an id or version that could act
    // as an option.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    // Pinned in the editor: automatic updates are off for it.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    // The gallery of the first editor whose program is found; none found asks nothing.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to the gallery's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
    std::optional<CommandArguments> reinstallArguments(const ManagedPackage& package) const override;

  private:
    const Context* world_ = nullptr;
};

} // namespace brindlewick
