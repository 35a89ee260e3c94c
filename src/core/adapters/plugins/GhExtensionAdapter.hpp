#pragma once
// Extensions of the GitHub CLI, read from its extensions folder (no `gh` command lists them): release
// binaries with a manifest.yml, git clones and local links. Newest versions come from GitHub releases or
// from the clone's remote; `gh extension` installs, upgrades and removes them.
//
// The readers of a clone's .git folder live here too; the Helm plugin adapter uses them as well. They read
// files only (no git process) and never throw: every failure answers nothing.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class GhExtensionAdapter : public PackageManagerAdapter {
  public:
    // Stands in for the host when a remote names none, and is the only host whose releases are asked.
    static constexpr const char* gitHubWebHost = "github.com";

    GhExtensionAdapter();

    // ---- git folder readers ----

    // The first `url` of the `[remote "origin"]` section of <folder>/.git/config, trimmed of blanks (an
    // empty value gives ""). Nothing when the file is unreadable or has no such line. A .git file that
    // points elsewhere is not followed.
    static std::optional<std::string> gitRemote(const std::filesystem::path& folder);
    // The commit the working copy is at: a detached HEAD as written (an empty HEAD gives ""), else the
    // branch's loose ref file, else its line in packed-refs. Nothing when none of them answers, and for
    // ref names that would leave the .git folder ("..", absolute).
    static std::optional<std::string> gitHead(const std::filesystem::path& folder);
    // "<owner>/<repo>" of a remote address (https://host/owner/repo.git, git@host:owner/repo,
    // ssh://git@host:22/owner/repo); nothing unless exactly two path pieces remain.
    static std::optional<std::string> repositoryPath(std::string_view remote);
    // "https://<host>/<owner>/<repo>" of a remote; the host is the GitHub web host when the remote names
    // none. Nothing when repositoryPath gives nothing.
    static std::optional<std::string> webURL(std::string_view remote);
    // Whether a remote read from a clone may be handed to git: an https:// or ssh:// address or the short
    // form git@host:path, without blanks or control characters. Transport helpers (ext::…), local paths and
    // anything that reads as an option are refused.
    static bool isSafeGitRemote(std::string_view remote);

    // ---- the extensions folder ----

    // gh/extensions below XDG_DATA_HOME when present (as it stands), else below <HOME>/.local/share (HOME of
    // the environment, else `fallbackHome`).
    static std::filesystem::path extensionsDirectory(const std::map<std::string, std::string>& environment,
                                                     const std::filesystem::path& fallbackHome);
    // The extensions of the folder in entry-name order: "gh-" entries that are links (local), hold a
    // manifest.yml (binary) or a git head (git). An unreadable folder gives none; a manifest.yml that cannot
    // be read or is not YAML is gh's error (FileError, DocumentError).
    static std::vector<ManagedPackage> packages(const std::filesystem::path& folder);
    // The top-level keys of the YAML manifest whose values are scalars; later keys win. Throws
    // DocumentError naming `source` when the text is not YAML.
    static std::map<std::string, std::string> parseManifest(std::string_view text,
                                                            const std::string& source = "manifest.yml");
    // The newest version of one extension: a binary's latest GitHub release, a git clone's remote HEAD
    // (first 7 characters) through `git`, nothing for local ones, for a remote git may not be handed or a
    // repository without releases. A request or a `git ls-remote` that failed throws: not checked.
    static std::optional<std::string> latest(const ManagedPackage& package,
                                             const std::optional<std::filesystem::path>& git,
                                             const ManagerContext& context);
    // The hits of one GitHub repository search answer whose full name holds "/gh-". Throws
    // ProcessError::invalidOutput for data of another shape.
    static std::vector<SearchResult> parseSearch(std::string_view data);

    // Whether `identifier` is a repository gh can install from: [<host>/]<owner>/<repository>.
    static bool isInstallableName(std::string_view identifier);

    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    // One command for all: extension upgrade <command> …
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    // extension install <owner>/<repo> [--pin <version>]. Throws LocalizedError for an identifier that is
    // no repository name or a version that could act as an option.
    CommandArguments installArguments(const Packfile::Entry& entry, bool exactVersion) const override;
    // Local extensions are updated where they live; pinned ones are released by a reinstall; a command name
    // that could act as an option is refused.
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::vector<DetailSection> nativeDetails(const ManagedPackage& package,
                                             const ManagerContext& context) const override;
    bool supportsSearch() const override { return true; }
    bool supportsExactVersion() const override { return true; }
    // Repositories tagged gh-extension, through the GitHub endpoint of the context; no token is sent.
    std::vector<SearchResult> search(const std::string& query, int limit, const ManagerContext& context) const override;
    // The query goes to GitHub's web search, never into an argument list.
    bool searchTakesDashQuery() const override { return true; }
    // gh has no switch of an installed extension's version.
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage& package,
                                                           const std::string& version) const override;
};

} // namespace brindlewick
