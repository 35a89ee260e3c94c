/*
 * Lists the language runtimes and SDKs that version managers keep in folders on disk, and builds
 * the commands to remove them. Roots works out where each manager keeps its data, the static
 * scan() reads those folders, and the member scan() adds Apple's Command Line Tools and the newest
 * versions of Volta packages. The folder path serves as identifier, and the metadata entries
 * "versionManager", "tool" and "voltaPackage" steer the later actions. Volta packages are updated
 * and removed through Volta, while other version folders are moved to the Trash or blocked with
 * the command to use instead. Problems met while scanning are held back and thrown at the end
 * together with the packages found.
 */
#include "core/adapters/sources/SDKAdapter.hpp"

#include <algorithm>
#include <set>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

SDKAdapter::SDKAdapter(const Context& context) : PackageManagerAdapter(ManagerKind::sdk, "mv"), context_(&context) {}

namespace fs = std::filesystem;

namespace {

// Selections that resolve() answers with the newest of the versions it is given, before it looks
// for a folder of that name.
const char* const newestAliases[] = {"latest", "node", "stable", "lts"};

} // namespace

// --- Roots

SDKAdapter::Roots::Roots(const fs::path& home, const std::map<std::string, std::string>& environment,
                         const SystemFolders& system) {
    // A variable that is set but empty counts as unset. NVM_DIR="" therefore leads to ~/.nvm and
    // not to an empty path.
    auto value = [&](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    auto folder = [&](const char* name) -> std::optional<fs::path> {
        if (auto text = value(name)) return fs::path(expandTilde(*text, home));
        return std::nullopt;
    };
    fs::path dataBase = folder("XDG_DATA_HOME").value_or(home / ".local/share");
    fs::path configBase = folder("XDG_CONFIG_HOME").value_or(home / ".config");
    nvm = folder("NVM_DIR").value_or(home / ".nvm");
    // FNM_DIR replaces the default places altogether. Without it, all three are kept, and
    // ownFolder() and isVersionFolder() accept a version under any of them.
    if (auto override = folder("FNM_DIR"))
        fnm = {*override};
    else
        fnm = {home / ".fnm", dataBase / "fnm", home / "Library/Application Support/fnm"};
    volta = folder("VOLTA_HOME").value_or(home / ".volta");
    pyenv = folder("PYENV_ROOT").value_or(home / ".pyenv");
    rbenv = folder("RBENV_ROOT").value_or(home / ".rbenv");
    asdf = folder("ASDF_DATA_DIR").value_or(home / ".asdf");
    // The tool's own variable wins over the XDG one. With only XDG_DATA_HOME=/d set this is
    // /d/mise, and with MISE_DATA_DIR=/m it is /m.
    mise = folder("MISE_DATA_DIR").value_or(dataBase / "mise");
    // The variable names the folder, not the file, so config.toml is added in both cases.
    miseConfig = folder("MISE_CONFIG_DIR").value_or(configBase / "mise") / "config.toml";
    sdkman = folder("SDKMAN_DIR").value_or(home / ".sdkman");
    // The variable names the folder that contains .ghcup: /opt gives /opt/.ghcup, and without it
    // the home folder is the prefix.
    ghcup = folder("GHCUP_INSTALL_BASE_PREFIX").value_or(home) / ".ghcup";
    julia = home / ".julia";
    // The value is a list separated by colons, of which the first entry is taken: /a:/b gives /a.
    // If splitting leaves nothing, the default set above stays.
    if (auto depot = value("JULIAUP_DEPOT_PATH")) {
        auto parts = text::split(*depot, ":", true);
        if (!parts.empty()) julia = fs::path(expandTilde(parts.front(), home));
    }
    toolVersions = home / ".tool-versions";
    jdkDirectories = {system.library / "Java/JavaVirtualMachines", home / "Library/Java/JavaVirtualMachines"};
    auto java = environment.find("JAVA_HOME");
    if (java != environment.end()) javaHome = java->second;
}

// --- Folder helpers

std::vector<std::string> SDKAdapter::subdirectories(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& name : FolderListing::visibleNames(folder)) {
        std::error_code statusError;
        // Links are not followed, so a link that points to a version folder is left out and the
        // same version is not listed twice.
        auto status = fs::symlink_status(folder / name, statusError);
        if (statusError || !fs::is_directory(status)) continue;
        names.push_back(std::move(name));
    }
    // The swapped arguments sort oldest first: 18.0.0 comes before 20.0.0. Names that compare as
    // equal keep the order of the listing.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return VersionOrder::isNewer(b, a); });
    return names;
}

std::vector<SDKAdapter::Found> SDKAdapter::versions(const fs::path& folder) {
    std::vector<Found> found;
    for (const auto& name : subdirectories(folder)) {
        std::string version = name;
        // The "v" goes only when a digit follows: v20.1.0 becomes 20.1.0, while a name such as
        // "vanilla" stays whole. The path keeps the real folder name, because later actions need
        // it.
        if (version.size() > 1 && version[0] == 'v' && text::isAsciiDigit(version[1])) version.erase(0, 1);
        found.push_back({version, folder / name});
    }
    return found;
}

std::vector<std::string> SDKAdapter::lines(const fs::path& file) {
    std::vector<std::string> result;
    for (const auto& line : sdk::configurationLines(sdk::readText(file))) {
        std::string trimmed = text::trimmedBlanks(line);
        if (!trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

// Turns what a configuration file selects into at most one of the installed versions. The steps
// run from special words to an exact name to a prefix, and the first match wins. An empty result
// means that nothing in `among` fits.
std::vector<std::string> SDKAdapter::resolve(const std::string& selection, const std::vector<std::string>& among) {
    std::string wanted = text::trimmedBlanks(selection);
    // A version built from a Git reference is installed in a folder named "ref-<reference>".
    if (text::startsWith(wanted, "ref:")) {
        // The four characters of "ref:" are cut off, so "ref:main" looks for "ref-main". Only an
        // exact match counts, since a reference has no newer or older versions to choose from.
        std::string folder = "ref-" + wanted.substr(4);
        if (std::find(among.begin(), among.end(), folder) != among.end()) return {folder};
        return {};
    }
    if (wanted.size() > 1 && wanted[0] == 'v' && text::isAsciiDigit(wanted[1])) wanted.erase(0, 1);
    // "system" selects a version outside the manager's folders, so none of the installed ones is
    // the default.
    if (wanted.empty() || wanted == "system") return {};
    // Sorted as a copy, newest first, so that the alias and prefix steps below can take the first
    // hit.
    std::vector<std::string> newestFirst = among;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const std::string& a, const std::string& b) { return VersionOrder::isNewer(a, b); });
    for (const char* alias : newestAliases)
        if (wanted == alias) return newestFirst.empty() ? std::vector<std::string>{} : std::vector{newestFirst.front()};
    // Exact names go before prefixes, so "20.1" picks a folder of that name even if 20.1.5 is
    // installed as well.
    if (std::find(among.begin(), among.end(), wanted) != among.end()) return {wanted};
    // The added dot keeps whole number parts together. With 18.19.0, 20.1.0 and 20.11.1 installed,
    // "v20" becomes "20" and gives 20.11.1, while "2" matches nothing.
    for (const auto& version : newestFirst)
        if (text::startsWith(version, wanted + ".")) return {version};
    return {};
}

// Swaps the two spellings in both directions, so applying it twice gives the first name back.
// Other names come back unchanged.
std::string SDKAdapter::toolAlias(const std::string& name) {
    if (name == "node") return "nodejs";
    if (name == "nodejs") return "node";
    if (name == "golang") return "go";
    if (name == "go") return "golang";
    return name;
}

// The label is stored as "versionManager" and later compared letter by letter in ownFolder(),
// isVersionFolder() and the block reasons. A new or changed label has to be added there too, or
// its folders are refused.
ManagedPackage SDKAdapter::entry(const Found& found, const std::string& tool, const std::string& label, bool active) {
    std::string path = found.url.string();
    std::map<std::string, std::string> metadata{
        {"path", path}, {"tool", tool}, {"versionManager", label}, {"active", active ? "true" : "false"}};
    // No newest version is set here. Moving a version folder changes its parent, so write access
    // to the parent decides whether the package is marked as privileged.
    return ManagedPackage(ManagerKind::sdk, path, tool + " (" + label + ")", found.version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          active ? std::optional<std::string>(sdk::defaultVersionText()) : std::nullopt, std::nullopt,
                          platform::creationDate(found.url, true), !WriteAccess::isWritable(found.url.parent_path()),
                          std::move(metadata));
}

// --- Scan

std::vector<ManagedPackage> SDKAdapter::scan(const Roots& roots) {
    std::vector<ManagedPackage> packages;
    sdk::append(packages, nvm(roots.nvm));
    sdk::append(packages, fnm(roots.fnm));
    sdk::append(packages, volta(roots.volta));
    sdk::append(packages, pyenvLayout(roots.pyenv, "python", "pyenv"));
    sdk::append(packages, pyenvLayout(roots.rbenv, "ruby", "rbenv"));

    Selections toolVersions = parseToolVersions(sdk::readText(roots.toolVersions));
    // mise starts from the .tool-versions selections, and its own configuration replaces them tool
    // by tool. If the first names python 3.11 and the second python 3.12, mise uses 3.12 while
    // asdf keeps 3.11.
    Selections miseSelections = toolVersions;
    std::optional<std::string> miseProblem;
    try {
        if (auto config = TextFiles::readDocument(roots.miseConfig))
            for (auto& [tool, list] : parseMiseTools(*config, roots.miseConfig.string())) miseSelections[tool] = list;
    } catch (const LocalizedError& error) {
        // Reading and parsing finish before the first selection is replaced, so after an error the
        // .tool-versions selections still stand in full. The message is kept until the other
        // managers have been read.
        miseProblem = error.what();
    }
    sdk::append(packages, asdfLayout(roots.asdf, "asdf", toolVersions));
    sdk::append(packages, asdfLayout(roots.mise, "mise", miseSelections));

    sdk::append(packages, sdkman(roots.sdkman));
    sdk::append(packages, ghcup(roots.ghcup));
    sdk::append(packages, juliaup(roots.julia / "juliaup"));
    sdk::append(packages, jdks(roots));
    // Thrown last so that one bad configuration file does not hide the folders of the other
    // managers.
    if (miseProblem) throw PartialScanError(std::move(packages), *miseProblem, PartialScanError::Unknown::somePackages);
    return packages;
}

// Worked out anew on each call from the same context, so actions test a package against folders
// found by the same rules as in the scan.
SDKAdapter::Roots SDKAdapter::roots() const {
    return Roots(context_->homeDirectory, context_->environment.variables(), context_->system);
}

// The manager's program is the fixed mover and not something found through the locator.
// packageExecutable() replaces it for Volta packages.
std::optional<fs::path> SDKAdapter::locate(const ExecutableLocator&) const {
    if (isExecutableFile(TrashDestination::mover)) return fs::path(TrashDestination::mover);
    return std::nullopt;
}

std::vector<ManagedPackage> SDKAdapter::scan(const ManagerContext& context) const {
    std::vector<ManagedPackage> packages;
    // A partial listing still gets the Command Line Tools and the newest versions; the reason comes last.
    std::optional<std::string> partial;
    auto unknown = PartialScanError::Unknown::somePackages;
    try {
        packages = scan(roots());
    } catch (const PartialScanError& error) {
        packages = error.packages();
        partial = error.what();
        unknown = error.unknown();
    }
    if (auto tools = commandLineTools(*context.runner, context_->tools)) packages.push_back(std::move(*tools));
    // Volta packages are the entries looked up for a newest version; the names are gathered first
    // so that one call can ask for all of them.
    std::vector<std::string> names;
    for (const auto& package : packages)
        if (auto name = package.metadataEntry("voltaPackage")) names.push_back(*name);
    if (context.options.checkOutdated && !names.empty()) {
        std::map<std::string, std::string> latest;
        try {
            latest = JSGlobal::latestVersions(names, context.runner->environment, context.stop);
        } catch (const std::exception& error) {
            // The text of an earlier listing problem is kept, and the lookup error is used when
            // there was none. Either way the packages survive and go out with the error below.
            if (!partial) partial = error.what();
            unknown = PartialScanError::Unknown::newestVersions;
        }
        for (auto& package : packages) {
            auto name = package.metadataEntry("voltaPackage");
            if (!name) continue;
            auto found = latest.find(*name);
            // A name without an answer is skipped, so its package stays as the listing made it.
            if (found != latest.end()) takeNewest(package, found->second);
        }
    }
    if (partial) throw PartialScanError(std::move(packages), *partial, unknown);
    return packages;
}

// --- Actions

std::vector<CommandArguments> SDKAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    for (const auto& package : packages)
        if (auto name = package.metadataEntry("voltaPackage"))
            commands.push_back({"install", Operand::joined(Operand::name(*name), "@", Operand::version("latest"))});
    return commands;
}

// Gives the package's folder when it lies inside a folder of the manager named in its metadata. A
// folder of another manager is not accepted, and an unknown or missing manager leaves `own` empty,
// so the result is empty too. Depth is not tested here; isVersionFolder() does that.
std::optional<Operand> SDKAdapter::ownFolder(const ManagedPackage& package, const Roots& roots) {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::vector<fs::path> own;
    if (manager == "nvm")
        own = {roots.nvm};
    else if (manager == "fnm")
        own = roots.fnm;
    else if (manager == "Volta")
        own = {roots.volta};
    else if (manager == "pyenv")
        own = {roots.pyenv};
    else if (manager == "rbenv")
        own = {roots.rbenv};
    else if (manager == "asdf")
        own = {roots.asdf};
    else if (manager == "mise")
        own = {roots.mise};
    else if (manager == "SDKMAN")
        own = {roots.sdkman};
    else if (manager == "GHCup")
        own = {roots.ghcup};
    else if (manager == "juliaup")
        own = {roots.julia / "juliaup"};
    else if (manager == "JDK")
        own = roots.jdkDirectories;
    else if (manager == "Apple")
        own = {fs::path(commandLineToolsFolder)};
    // fnm and the JDKs can have several roots, and the first one that holds the path decides.
    for (const auto& root : own)
        if (auto inside = Operand::tryPathInside(package.identifier(), root)) return inside;
    return std::nullopt;
}

namespace {
// Shared by uninstallArguments() and trashedPath(), so both refuse a folder with the same message.
LocalizedError notAVersionFolder(const ManagedPackage& package) {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    return LocalizedError(quoted(package.identifier()) + " is not a version folder of " + manager + " – not moved",
                          quoted(package.identifier()) + " ist kein Versionsordner von " + manager +
                              " – nicht verschoben");
}
} // namespace

CommandArguments SDKAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    // These arguments are meant for Volta and not for the mover, which is why packageExecutable()
    // has to pick the matching program.
    if (auto name = package.metadataEntry("voltaPackage")) return {"uninstall", Operand::name(*name)};
    auto folder = ownFolder(package, roots());
    if (!folder) throw notAVersionFolder(package);
    // The resolved folder is used both to choose the destination and as the source of the move, so
    // the two agree even if the identifier contained a link.
    fs::path destination = TrashDestination::path(folder->text(), context_->now(), context_->homeDirectory);
    return TrashDestination::moveArguments(folder->text(), destination);
}

std::optional<fs::path> SDKAdapter::trashedPath(const ManagedPackage& package) const {
    // Volta removes its packages itself, so nothing arrives in the Trash that could be reported.
    if (package.metadataEntry("voltaPackage")) return std::nullopt;
    auto folder = ownFolder(package, roots());
    if (!folder) throw notAVersionFolder(package);
    return fs::path(folder->text());
}

std::optional<fs::path> SDKAdapter::packageExecutable(const std::string& identifier, const fs::path& manager) const {
    // Only the identifier is at hand, not the metadata, so a Volta package is recognised by the
    // part of its path where Volta keeps packages.
    if (text::contains(identifier, "/tools/image/packages/"))
        return voltaExecutable(context_->environment.variables(), context_->homeDirectory);
    return manager;
}

std::string SDKAdapter::missingExecutableReason(const std::string&) const {
    // Volta can be named outright because it is the one program packageExecutable() looks up
    // besides the manager it was given.
    return tr("Volta is not installed", "Volta ist nicht installiert");
}

std::optional<std::string> SDKAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Has to come before the test for "Volta" below, which is meant for runtimes. A package can be
    // updated by command, so the one thing that blocks it is a name unfit as an operand.
    if (auto name = package.metadataEntry("voltaPackage")) return ManagerArguments::unsafeOperandReason(*name);
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    if (manager == "nvm")
        return tr("install a newer version with nvm, e.g. nvm install --lts",
                  "neuere Version mit nvm installieren, z. B. nvm install --lts");
    if (manager == "fnm")
        return tr("install a newer version with fnm install --lts",
                  "neuere Version mit fnm install --lts installieren");
    if (manager == "Volta")
        return tr("install a newer version with volta install " + tool + "@latest",
                  "neuere Version mit volta install " + tool + "@latest installieren");
    if (manager == "pyenv")
        return tr("install a newer version with pyenv install <version>",
                  "neuere Version mit pyenv install <Version> installieren");
    if (manager == "rbenv")
        return tr("install a newer version with rbenv install <version>",
                  "neuere Version mit rbenv install <Version> installieren");
    if (manager == "asdf")
        return tr("install a newer version with asdf install " + tool + " latest",
                  "neuere Version mit asdf install " + tool + " latest installieren");
    if (manager == "mise")
        return tr("install a newer version with mise use -g " + tool + "@latest",
                  "neuere Version mit mise use -g " + tool + "@latest installieren");
    if (manager == "SDKMAN")
        return tr("install a newer version with sdk install " + tool + " (sdk list " + tool + " shows them)",
                  "neuere Version mit sdk install " + tool + " installieren (sdk list " + tool + " zeigt sie)");
    if (manager == "GHCup")
        return tr("install a newer version with ghcup install " + tool,
                  "neuere Version mit ghcup install " + tool + " installieren");
    if (manager == "juliaup") return tr("update with juliaup update", "mit juliaup update aktualisieren");
    if (manager == "Apple")
        return tr("updates come through Software Update (softwareupdate --list)",
                  "Updates kommen über die Softwareaktualisierung (softwareupdate --list)");
    // Serves the JDKs and also any manager not named above, so a newly added manager needs its own
    // branch to avoid JDK advice.
    return tr("install a newer JDK from the vendor or with Homebrew (brew install --cask temurin)",
              "neueres JDK beim Hersteller oder mit Homebrew installieren (brew install --cask temurin)");
}

// Tests that the folder sits at exactly the depth where its manager keeps versions. ownFolder()
// would also accept a folder further down or a shared one, such as ~/.nvm/versions, and moving
// that would take every version with it.
bool SDKAdapter::isVersionFolder(const ManagedPackage& package, const Roots& roots) {
    fs::path folder(package.identifier());
    // A path with ".." or a trailing slash is refused, because the comparisons below rely on
    // parent_path() giving the folder that directly holds the version.
    if (!folder.is_absolute() || folder.lexically_normal() != folder || !folder.has_filename()) return false;
    std::error_code error;
    auto status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) return false;
    fs::path parent = folder.parent_path();
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    // Only the second path needs normalising, as it comes from the environment. The first derives
    // from `folder`, which has passed that test already.
    auto same = [](const fs::path& a, const fs::path& b) { return a == b.lexically_normal(); };
    // Managers that keep one folder of versions per tool: the tool's folder must be a real folder too.
    auto perTool = [&](const fs::path& tools) {
        std::error_code statusError;
        auto toolStatus = fs::symlink_status(parent, statusError);
        // For asdf, ~/.asdf/installs/nodejs/20.1.0 passes when the tool is "nodejs": the parent
        // has that name and the folder above it is installs. With the tool "python" the same path
        // is refused.
        return same(parent.parent_path(), tools) && parent.filename() == tool && !statusError &&
               fs::is_directory(toolStatus);
    };
    if (manager == "nvm") return same(parent, roots.nvm / "versions/node");
    if (manager == "fnm")
        return std::any_of(roots.fnm.begin(), roots.fnm.end(),
                           [&](const fs::path& root) { return same(parent, root / "node-versions"); });
    // The tool must also be a known Volta runtime, so another folder under tools/image does not
    // pass merely because its name equals the "tool" entry.
    if (manager == "Volta")
        return std::find(std::begin(sdk::voltaRuntimes), std::end(sdk::voltaRuntimes), tool) !=
                   std::end(sdk::voltaRuntimes) &&
               perTool(roots.volta / "tools/image");
    if (manager == "pyenv") return same(parent, roots.pyenv / "versions");
    if (manager == "rbenv") return same(parent, roots.rbenv / "versions");
    if (manager == "asdf") return perTool(roots.asdf / "installs");
    if (manager == "mise") return perTool(roots.mise / "installs");
    if (manager == "SDKMAN") return perTool(roots.sdkman / "candidates");
    // JDK folders lie directly in one of the JDK directories, without a folder per tool, so the
    // .jdk ending takes the place of the tool check.
    if (manager == "JDK")
        return folder.extension() == ".jdk" &&
               std::any_of(roots.jdkDirectories.begin(), roots.jdkDirectories.end(),
                           [&](const fs::path& directory) { return same(parent, directory); });
    // GHCup, juliaup and Apple end here as well. uninstallBlockReason() answers for them earlier
    // with a command to run.
    return false;
}

// The order matters: first come managers that must remove their own versions, then Volta packages,
// then the default version, and the folder tests last. An empty result means the uninstall may go
// ahead.
std::optional<std::string> SDKAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    if (manager == "Apple")
        return tr("remove with sudo rm -rf /Library/Developer/CommandLineTools – reinstall with xcode-select --install",
                  "entfernen mit sudo rm -rf /Library/Developer/CommandLineTools – neu installieren mit xcode-select "
                  "--install");
    if (manager == "GHCup") {
        std::string command = "ghcup rm " + (tool.empty() ? std::string("ghc") : tool) + " " + package.installedVersion;
        return tr("remove with " + command, "entfernen mit " + command);
    }
    if (manager == "juliaup")
        return tr("remove with juliaup remove " + package.installedVersion,
                  "entfernen mit juliaup remove " + package.installedVersion);
    // Returns in either case, so the tests for the default version and the folder below do not
    // apply to Volta packages.
    if (auto name = package.metadataEntry("voltaPackage")) return ManagerArguments::unsafeOperandReason(*name);
    auto active = package.metadataEntry("active");
    // Moving the default version would leave the manager pointing at a missing folder, so the user
    // is told how to choose another one first. JDKs are exempt and go straight to the folder
    // tests.
    if (active && *active == "true" && manager != "JDK") {
        std::string hint;
        if (manager == "nvm")
            hint = "nvm alias default <version>";
        else if (manager == "fnm")
            hint = "fnm default <version>";
        else if (manager == "Volta")
            hint = "volta install " + tool + "@<version>";
        else if (manager == "pyenv")
            hint = "pyenv global <version>";
        else if (manager == "rbenv")
            hint = "rbenv global <version>";
        else if (manager == "asdf")
            hint = "asdf set -u " + tool + " <version>";
        else if (manager == "SDKMAN")
            hint = "sdk default " + tool + " <version>";
        else
            hint = "mise use -g " + tool + "@<version>";
        return tr("this is the default version – choose another one first (" + hint + ")",
                  "das ist die Standardversion – zuerst eine andere wählen (" + hint + ")");
    }
    // Both tests are needed: isVersionFolder() checks depth and shape of the path as written, and
    // ownFolder() checks that it still lies inside the manager's folder once links are resolved.
    if (!isVersionFolder(package, roots()) || !ownFolder(package, roots()))
        return tr(quoted(package.identifier()) + " is not a version folder of " + manager + " – not moved",
                  quoted(package.identifier()) + " ist kein Versionsordner von " + manager + " – nicht verschoben");
    return std::nullopt;
}

UsageHints SDKAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // Only a folder inside its version manager's own is ever measured or looked into.
    auto inside = ownFolder(package, roots());
    // Without an accepted folder the hints stay empty, so nothing is measured or searched.
    if (!inside) return hints;
    fs::path folder(inside->text());
    hints.sizePaths = {folder};
    hints.installMarker = folder;
    std::string manager = package.metadataEntry("versionManager").value_or("");
    // A Volta package brings its command names in the metadata, one per line: "tsc\ntsserver"
    // gives two commands. Other entries have their bin folder searched for executables instead.
    if (auto commands = package.metadataEntry("commands"); commands && package.metadataEntry("voltaPackage")) {
        hints.commands = text::split(*commands, "\n", true);
    } else if (manager == "fnm") {
        // fnm puts the runtime in an "installation" folder below the version, so looking in bin
        // directly would find nothing.
        hints.executables = UsageHints::executablesIn(folder / "installation/bin");
    } else if (manager == "JDK") {
        // A JDK is a macOS bundle, whose programs lie under Contents/Home.
        hints.executables = UsageHints::executablesIn(folder / "Contents/Home/bin");
    } else {
        hints.executables = UsageHints::executablesIn(folder / "bin");
    }
    return hints;
}

} // namespace brindlewick
