#pragma once
// Language runtimes and SDK versions that version managers keep in their own folders (nvm, fnm, Volta,
// pyenv, rbenv, asdf, mise, SDKMAN, GHCup, juliaup), the JDK bundles of the Java folders and the Command Line
// Tools. Nothing is asked of a version manager: folders, symbolic links and small text, JSON and
// property-list files are read, and an unreadable one simply contributes nothing (mise's TOML configuration
// excepted: see scan).
//
// Changes: Volta's global packages update and uninstall through Volta; a version folder that is not its
// manager's active choice moves into the user's Trash; everything else is refused with the command of the
// version manager to run instead.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SystemFolders.hpp"
#include "core/adapters/PackageManagerAdapter.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct ToolPaths;

class SDKAdapter : public PackageManagerAdapter {
  public:
    // Where the version managers keep their data, with every environment override applied.
    struct Roots {
        std::filesystem::path nvm;
        std::vector<std::filesystem::path> fnm;
        std::filesystem::path volta;
        std::filesystem::path pyenv;
        std::filesystem::path rbenv;
        std::filesystem::path asdf;
        std::filesystem::path mise;
        // mise's global configuration file itself.
        std::filesystem::path miseConfig;
        std::filesystem::path sdkman;
        std::filesystem::path ghcup;
        // The Julia depot; juliaup keeps its data in its sub-folder "juliaup".
        std::filesystem::path julia;
        std::filesystem::path toolVersions;
        std::vector<std::filesystem::path> jdkDirectories;
        std::optional<std::string> javaHome;

        // The Java runtimes for all users are in `system`'s Library folder.
        Roots(const std::filesystem::path& home, const std::map<std::string, std::string>& environment,
              const SystemFolders& system = {});
    };

    // One installed version found in a folder.
    struct Found {
        std::string version;
        std::filesystem::path url;
    };

    // A tool name and the version selections the configuration names for it, in the order written.
    using Selections = std::map<std::string, std::vector<std::string>>;

    // The folder of the Command Line Tools, which is also the package's identifier.
    static constexpr const char* commandLineToolsFolder = "/Library/Developer/CommandLineTools";

    // `context` (home folder, environment, fixed tool paths) must outlive the adapter.
    explicit SDKAdapter(const Context& context);

    // --- Folder helpers; none of them fails: what cannot be read gives nothing.
    // Sub-folder names (no hidden entries, no symbolic links), oldest version first (stable).
    static std::vector<std::string> subdirectories(const std::filesystem::path& folder);
    // One Found per sub-folder; a leading "v" before a digit is dropped from the version.
    static std::vector<Found> versions(const std::filesystem::path& folder);
    // The file's lines without comments ("#" to the end), trimmed of blanks, empty ones dropped.
    static std::vector<std::string> lines(const std::filesystem::path& file);
    // The installed version a selection names (at most one): aliases "latest", "node", "stable", "lts" name
    // the newest; "ref:<reference>" the version folder "ref-<reference>"; an exact match; else the newest one
    // beginning with the selection and ".".
    static std::vector<std::string> resolve(const std::string& selection, const std::vector<std::string>& among);
    // nvm's alias file of that name followed through "lts/" aliases, at most four files deep.
    static std::optional<std::string> nvmAlias(const std::string& name, const std::filesystem::path& root, int depth);
    // "node" ↔ "nodejs", "golang" ↔ "go"; any other name unchanged.
    static std::string toolAlias(const std::string& name);
    // The package of one found version.
    static ManagedPackage entry(const Found& found, const std::string& tool, const std::string& label, bool active);

    // --- Configuration readers (pure).
    // The asdf tool-versions format: "<tool> <version> …" lines.
    static Selections parseToolVersions(std::string_view text);
    // The "tools" table of mise's config.toml: per tool a version string, an array of them, or a table's
    // "version" string (in an array too). Throws DocumentError naming `source` when the text is not TOML.
    static Selections parseMiseTools(std::string_view text, const std::string& source = "config.toml");

    // --- One reader per version manager, each in sources/sdk/ in a file named after it.
    static std::vector<ManagedPackage> nvm(const std::filesystem::path& root);
    static std::vector<ManagedPackage> fnm(const std::vector<std::filesystem::path>& folders);
    static std::vector<ManagedPackage> volta(const std::filesystem::path& root);
    // pyenv's layout, which rbenv shares: versions/<version> and the global choice in the file "version".
    static std::vector<ManagedPackage> pyenvLayout(const std::filesystem::path& root, const std::string& tool,
                                                   const std::string& label);
    // asdf's layout, which mise shares: installs/<tool>/<version>, chosen by `selections`.
    static std::vector<ManagedPackage> asdfLayout(const std::filesystem::path& root, const std::string& label,
                                                  const Selections& selections);
    static std::vector<ManagedPackage> sdkman(const std::filesystem::path& root);
    static std::vector<ManagedPackage> ghcup(const std::filesystem::path& root);
    static std::vector<ManagedPackage> juliaup(const std::filesystem::path& root);
    static std::vector<ManagedPackage> jdks(const Roots& roots);

    // --- The Command Line Tools entry.
    // From the receipt text of `pkgutil --pkg-info` (empty when the query failed) and the folder
    // `xcode-select -p` printed.
    static ManagedPackage commandLineTools(const std::string& pkgInfo, const std::optional<std::string>& selected);
    // Nothing when `folder`/usr/bin does not exist (then nothing runs); else the receipt and the developer
    // folder asked of the programs at the fixed tool paths. Never fails.
    static std::optional<ManagedPackage> commandLineTools(const ProcessRunner& runner, const ToolPaths& tools,
                                                          const std::filesystem::path& folder = commandLineToolsFolder);

    // Every version manager in a fixed order (nvm, fnm, Volta, pyenv, rbenv, asdf, mise, SDKMAN, GHCup,
    // juliaup, JDKs); within one folder oldest first. An unreadable file contributes nothing, except mise's
    // configuration: when it cannot be read or is not TOML, the listing is thrown whole as a PartialScanError
    // that says why (mise's versions are then listed without its choices).
    static std::vector<ManagedPackage> scan(const Roots& roots);

    // Volta's program along the environment's search path, else "bin/volta" in Volta's folder.
    static std::optional<std::filesystem::path> voltaExecutable(const std::map<std::string, std::string>& environment,
                                                                const std::filesystem::path& home);

    // The fixed mover when it exists: moves into the Trash never use a program found through PATH.
    std::optional<std::filesystem::path> locate(const ExecutableLocator& locator) const override;
    // The folders above, then the Command Line Tools, then (with the outdated check) the npm registry's
    // newest versions of Volta's global packages.
    std::vector<ManagedPackage> scan(const ManagerContext& context) const override;
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return std::nullopt; }
    // "install <name>@latest" per Volta global package; nothing for any other entry.
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>& packages) const override;
    // Volta packages: "uninstall <name>"; anything else: the move of its folder into the Trash.
    CommandArguments uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const override;
    std::optional<std::filesystem::path> trashedPath(const ManagedPackage& package) const override;
    std::optional<std::filesystem::path> packageExecutable(const std::string& identifier,
                                                           const std::filesystem::path& manager) const override;
    std::string missingExecutableReason(const std::string& identifier) const override;
    CommandArguments installArguments(const Packfile::Entry&, bool) const override { return {}; }
    std::optional<std::string> updateBlockReason(const ManagedPackage& package) const override;
    // The texts of the version managers, then: a folder that is not a version folder inside its manager's
    // own folder is never moved.
    std::optional<std::string> uninstallBlockReason(const ManagedPackage& package) const override;
    UsageHints usageHints(const ManagedPackage& package, const std::filesystem::path& executable) const override;
    std::optional<CommandArguments> switchVersionArguments(const ManagedPackage&, const std::string&) const override {
        return std::nullopt;
    }

    // Whether the folder is a version folder of the entry's manager under `roots`: directly inside the
    // manager's versions folder (per tool where the manager keeps one per tool), no symbolic link.
    static bool isVersionFolder(const ManagedPackage& package, const Roots& roots);
    // The package's folder with every link resolved, when it then lies inside its version manager's own
    // folder (the Command Line Tools: their folder itself); nothing otherwise.
    static std::optional<Operand> ownFolder(const ManagedPackage& package, const Roots& roots);

  private:
    Roots roots() const;
    const Context* context_;
};

} // namespace brindlewick
