/*
 * Lists the entries of a few program folders whose paths show no other owner, and builds the move
 * into the Trash that removes one of them. The static scan walks the folders from
 * defaultDirectories, drops what managedMarkers or another adapter claims, and turns the rest into
 * single programs or framework groups. A package's identifier is its full path, and later calls
 * read it back as a path, so its form must not change. Before a move, that path is tested again
 * against the folder list and the disk. movableProgram throws on a refusal while
 * uninstallBlockReason returns the reason as text, so their conditions must stay in step.
 */
#include "core/adapters/sources/StandaloneToolAdapter.hpp"

#include <algorithm>
#include <map>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ecosystems/PkgxAdapter.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

StandaloneToolAdapter::StandaloneToolAdapter(const Context& context)
    : PackageManagerAdapter(ManagerKind::bin, "mv"), context_(&context) {}

namespace fs = std::filesystem;

namespace {

// Collects the links that lead into one version of a framework while scan runs. The date is that
// of the first link met; later links add only their command.
struct FrameworkGroup {
    std::string name;
    std::vector<std::string> commands;
    std::optional<Date> added;
};

// Only the group packages built at the end of scan carry this entry, so a single program, which
// has none, gives false.
bool isFrameworkGroup(const ManagedPackage& package) {
    auto framework = package.metadataEntry("framework");
    return framework && *framework == "true";
}

} // namespace

// Matched as plain substrings. The slashes on both sides make a marker cover a whole folder name:
// "/mise/" does not match "/promise/bin/x". For the same reason "/fnm/" and "/.fnm/" are both
// needed, as neither contains the other. A marker added here hides matching programs from the
// listing but does not change what may be moved.
const std::vector<std::string>& StandaloneToolAdapter::managedMarkers() {
    static const std::vector<std::string> markers{"/Cellar/",
                                                  "/Caskroom/",
                                                  "/opt/homebrew/",
                                                  "/node_modules/",
                                                  "/pipx/venvs/",
                                                  "/pipx/shared/",
                                                  "/uv/tools/",
                                                  "/.cargo/",
                                                  "/.dotnet/tools/",
                                                  "/perl5/",
                                                  "/.luarocks/",
                                                  "/.opam/",
                                                  "/opt/local/",
                                                  "/.npm-global/",
                                                  "/usr/local/pkgs/",
                                                  "/.local/pkgs/",
                                                  "/.pixi/",
                                                  "/.krew/",
                                                  "/.nvm/",
                                                  "/.volta/",
                                                  "/fnm/",
                                                  "/.fnm/",
                                                  "/.pyenv/",
                                                  "/.rbenv/",
                                                  "/.asdf/",
                                                  "/mise/",
                                                  "/.sdkman/",
                                                  "/.ghcup/",
                                                  "/.julia/",
                                                  "/JavaVirtualMachines/",
                                                  "/CommandLineTools/"};
    return markers;
}

// The order of the result is the order of the listing. Both scan and the checks before a move use
// this list, so the paths are brought into one written form that can be compared with a program's
// parent path.
std::vector<fs::path> StandaloneToolAdapter::defaultDirectories(bool includingGo, const fs::path& home,
                                                                const std::map<std::string, std::string>& environment,
                                                                const SystemFolders& system) {
    std::vector<fs::path> folders{system.usrLocal / "bin", home / ".local/bin", home / "bin"};
    if (includingGo) {
        auto gobin = environment.find("GOBIN");
        // GOBIN replaces ~/go/bin, whereas GOPATH adds a folder. With GOPATH=/w and no GOBIN, both
        // ~/go/bin and /w/bin are in the list.
        folders.push_back(gobin != environment.end() ? fs::path(expandTilde(gobin->second, home)) : home / "go/bin");
        auto gopath = environment.find("GOPATH");
        if (gopath != environment.end()) folders.push_back(fs::path(expandTilde(gopath->second, home)) / "bin");
    }
    std::vector<fs::path> unique;
    for (const auto& folder : folders) {
        fs::path normal = folder.lexically_normal();
        // A trailing slash survives lexically_normal as an empty last element. "/w/bin/" is
        // therefore cut to "/w/bin"; otherwise it would count as a second folder and never equal
        // the parent path of a program in it.
        if (normal.has_parent_path() && !normal.has_filename()) normal = normal.parent_path();
        // The first occurrence keeps its place. With GOPATH=~/go, ~/go/bin is already there and is
        // not added again.
        if (std::find(unique.begin(), unique.end(), normal) == unique.end()) unique.push_back(normal);
    }
    return unique;
}

// Each entry passes the tests in order: folder, foreign owner, framework, executable. The
// framework test has to come before the executable one, because framework links are grouped
// without being checked for a runnable target.
std::vector<ManagedPackage> StandaloneToolAdapter::scan(const std::vector<fs::path>& directories) {
    std::vector<ManagedPackage> programs;
    std::map<std::string, FrameworkGroup> groups;
    std::vector<std::string> groupOrder;
    for (const auto& folder : directories) {
        std::vector<std::string> names = FolderListing::visibleNames(folder);
        if (names.empty()) continue;
        bool folderWritable = WriteAccess::isWritable(folder);
        for (const auto& name : names) {
            fs::path entry = folder / name;
            std::error_code statusError;
            // The status of the entry itself, not of what it links to. A real sub-folder is
            // skipped here, while a link to a folder goes on and is judged by its target.
            auto status = fs::symlink_status(entry, statusError);
            if (!statusError && fs::is_directory(status)) continue;
            bool isLink = !statusError && fs::is_symlink(status);
            std::optional<std::string> target;
            if (isLink) {
                std::error_code linkError;
                fs::path destination = fs::read_symlink(entry, linkError);
                // A relative target is joined to the link's folder: "../lib/x" in /usr/local/bin
                // becomes /usr/local/lib/x. An absolute target replaces the folder in the join.
                // One link is followed, not a chain, and when it cannot be read the entry is
                // treated like one without a target.
                if (!linkError) target = (folder / destination).lexically_normal().string();
            }
            // A link is judged by where it leads and not by where it lies; anything else is judged
            // by its own path.
            std::string testPath = target ? *target : entry.string();
            const auto& markers = managedMarkers();
            if (std::any_of(markers.begin(), markers.end(),
                            [&](const std::string& marker) { return text::contains(testPath, marker); }))
                continue;
            if (text::contains(testPath, ".app/")) continue;
            // These two checks concern real files only; a link has already been judged by its
            // target.
            if (!target && (PkgxAdapter::ownsScript(entry) || DenoAdapter::script(entry))) continue;
            auto added = platform::entryCreationDate(entry);

            auto frameworkAt = testPath.find(".framework/");
            if (frameworkAt != std::string::npos) {
                // Example: a link to
                // /Library/Frameworks/Python.framework/Versions/3.12/bin/python3 gives the root
                // /Library/Frameworks/Python.framework and a rest that starts with "Versions" and
                // "3.12". The key is then the root plus "/Versions/3.12" and the name
                // "Python.framework 3.12", so two versions make two packages. Without a "Versions"
                // part the root itself is the key.
                std::string root = testPath.substr(0, frameworkAt + std::string(".framework").size());
                auto rest = text::split(testPath.substr(frameworkAt + std::string(".framework/").size()), "/", true);
                std::string key = root;
                std::string suffix;
                if (rest.size() >= 2 && rest[0] == "Versions") {
                    key = root + "/Versions/" + rest[1];
                    suffix = " " + rest[1];
                }
                auto found = groups.find(key);
                if (found == groups.end()) {
                    found = groups.emplace(key, FrameworkGroup{fs::path(root).filename().string() + suffix, {}, added})
                                .first;
                    // The map sorts by key, so the order in which the groups were first met is
                    // kept separately.
                    groupOrder.push_back(key);
                }
                // Stores the path of the link in the program folder, not its target; usageHints
                // and nativeDetails take the command names from it.
                found->second.commands.push_back(entry.string());
                continue;
            }

            // A command is an executable regular file, or a link to one: not a licence or read-me text, not a
            // link that leads nowhere or to a folder. (Framework commands are grouped by their link above.)
            if (!isExecutableFile(entry)) continue;

            // "target" is present only for a link that could be read.
            std::map<std::string, std::string> metadata{{"path", entry.string()}};
            if (target) metadata["target"] = *target;
            if (text::endsWith(folder.string(), "/go/bin")) metadata["installedBy"] = "go install";
            if (!target && PkgxAdapter::isShim(entry)) metadata["installedBy"] = "pkgx shim";
            programs.emplace_back(ManagerKind::bin, entry.string(), name, "–", std::nullopt, false,
                                  ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                                  std::vector<std::string>{}, std::nullopt, std::nullopt, added, !folderWritable,
                                  std::move(metadata));
        }
    }
    // Groups can be written only now, since links to the same framework version may lie in
    // different folders.
    for (const auto& key : groupOrder) {
        const auto& group = groups.at(key);
        std::map<std::string, std::string> metadata{
            {"path", key}, {"framework", "true"}, {"commands", text::join(group.commands, "\n")}};
        // The version is the last part of the key: "3.12" for a key ending in "/Versions/3.12".
        programs.emplace_back(ManagerKind::bin, key, group.name, fs::path(key).filename().string(), std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::vector<std::string>{}, std::nullopt, std::nullopt, group.added, true,
                              std::move(metadata));
    }
    return programs;
}

// The locator is ignored. The adapter is available exactly when the fixed mover is an executable
// file, since moving is the one change it makes.
std::optional<fs::path> StandaloneToolAdapter::locate(const ExecutableLocator&) const {
    if (isExecutableFile(TrashDestination::mover)) return fs::path(TrashDestination::mover);
    return std::nullopt;
}

std::vector<ManagedPackage> StandaloneToolAdapter::scan(const ManagerContext&) const {
    // Go's folders are scanned only when no "go" is found. The checks before a move include them
    // regardless, so a program listed here still passes if Go is installed in the meantime.
    bool goInstalled = ExecutableLocator::fromContext(*context_).locate("go").has_value();
    return scan(
        defaultDirectories(!goInstalled, context_->homeDirectory, context_->environment.variables(), context_->system));
}

// Compares written paths and resolves no links. "/usr/local/bin/../x" is refused because
// normalising changes it, "/usr/local/bin/" because it has no file name, and
// "/usr/local/bin/sub/x" because its parent is not in the list.
std::optional<fs::path> StandaloneToolAdapter::programFolder(const ManagedPackage& package) const {
    fs::path program(package.identifier());
    if (!program.is_absolute() || program.lexically_normal() != program || !program.has_filename()) return std::nullopt;
    auto folders =
        defaultDirectories(true, context_->homeDirectory, context_->environment.variables(), context_->system);
    if (std::find(folders.begin(), folders.end(), program.parent_path()) == folders.end()) return std::nullopt;
    return program.parent_path();
}

// The disk is examined at the moment of the call, so a program that has vanished since the scan,
// or has become a folder, is refused by the exception. A link that leads nowhere passes, because
// the link itself exists.
Operand StandaloneToolAdapter::movableProgram(const ManagedPackage& package) const {
    if (!isFrameworkGroup(package) && programFolder(package)) {
        std::error_code error;
        auto status = fs::symlink_status(package.identifier(), error);
        // The entry itself is moved (a link, not what it leads to).
        if (!error && fs::exists(status) && !fs::is_directory(status)) return Operand::path(package.identifier());
    }
    throw LocalizedError(quoted(package.identifier()) + " is not a program in a scanned program folder – not moved",
                         quoted(package.identifier()) +
                             " ist kein Programm in einem durchsuchten Programmordner – nicht verschoben");
}

CommandArguments StandaloneToolAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    Operand program = movableProgram(package);
    // The destination is worked out from the current time and the home folder as well as the
    // program's path, so it belongs to this one call.
    fs::path destination = TrashDestination::path(program.text(), context_->now(), context_->homeDirectory);
    return TrashDestination::moveArguments(program.text(), destination);
}

// The given path is ignored, so the move runs the same fixed program that locate checks for.
fs::path StandaloneToolAdapter::uninstallExecutable(const fs::path&) const { return TrashDestination::mover; }

// Throws like uninstallArguments when the program may not be moved, instead of returning nothing.
std::optional<fs::path> StandaloneToolAdapter::trashedPath(const ManagedPackage& package) const {
    return fs::path(movableProgram(package).text());
}

std::optional<std::string> StandaloneToolAdapter::updateBlockReason(const ManagedPackage&) const {
    return tr("standalone tool – update it with its own installer or updater",
              "loses Programm – mit seinem eigenen Installer oder Updater aktualisieren");
}

// Returns nothing exactly when movableProgram would accept the package. Framework groups are
// sorted out first to give them their own text.
std::optional<std::string> StandaloneToolAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    if (isFrameworkGroup(package))
        return tr("installed by a framework installer – remove it with the vendor's instructions",
                  "von einem Framework-Installer – nach Anleitung des Herstellers entfernen");
    fs::path program(package.identifier());
    auto folders =
        defaultDirectories(true, context_->homeDirectory, context_->environment.variables(), context_->system);
    std::error_code error;
    auto status = fs::symlink_status(program, error);
    bool inside = program.is_absolute() && program.lexically_normal() == program && program.has_filename() &&
                  std::find(folders.begin(), folders.end(), program.parent_path()) != folders.end() && !error &&
                  fs::exists(status) && !fs::is_directory(status);
    if (inside) return std::nullopt;
    return tr(quoted(package.identifier()) + " is not a program in a scanned program folder – not moved",
              quoted(package.identifier()) +
                  " ist kein Programm in einem durchsuchten Programmordner – nicht verschoben");
}

// A group gives one executable and one command name per stored link, and no path to measure. A
// single program gives its own path and file name.
UsageHints StandaloneToolAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    if (isFrameworkGroup(package)) {
        for (const auto& line : text::split(package.metadataEntry("commands").value_or(""), "\n", true)) {
            hints.executables.emplace_back(line);
            hints.commands.push_back(fs::path(line).filename().string());
        }
    } else {
        hints.executables = {fs::path(package.identifier())};
        hints.commands = {fs::path(package.identifier()).filename().string()};
    }
    // Measured only when the program, every link resolved, stays inside its program folder: a framework
    // or the target of a link elsewhere is never measured.
    if (auto folder = programFolder(package); folder && !isFrameworkGroup(package))
        if (auto inside = Operand::tryPathInside(package.identifier(), *folder))
            hints.sizePaths = {fs::path(inside->text())};
    return hints;
}

std::vector<DetailSection> StandaloneToolAdapter::nativeDetails(const ManagedPackage& package,
                                                                const ManagerContext& context) const {
    fs::path examined(package.identifier());
    // `file` describes the program the identifier resolves to, wherever its links lead: looking at it only
    // reads. (Measuring and moving stay inside the program folder.)
    if (!isFrameworkGroup(package)) {
        // A target that cannot be resolved, or is not a regular file, leaves the identifier as the
        // path to examine. A framework group keeps its folder path.
        std::error_code error;
        fs::path resolved = fs::canonical(examined, error);
        if (!error && fs::is_regular_file(resolved, error) && !error) examined = resolved;
    }
    std::string type = "?";
    // Any failure of the run, the time limit included, ends as "?" so that the section still
    // appears.
    try {
        type = text::trimmed(
            context.runner->run("/usr/bin/file", {"-b", Operand::path(examined)}, ProcessRunner::Duration(10))
                .stdoutString());
    } catch (...) {
        type = "?";
    }
    DetailSection section;
    section.title = tr("Standalone tool", "Loses Programm");
    section.source = "file -b " + examined.string();
    section.fields.push_back({tr("Type", "Typ"), type});
    // Only framework groups have this entry; the link paths are shortened to their file names for
    // display.
    if (auto commands = package.metadataEntry("commands")) {
        std::vector<std::string> names;
        for (const auto& line : text::split(*commands, "\n", true)) names.push_back(fs::path(line).filename().string());
        section.fields.push_back({tr("Commands", "Befehle"), text::join(names, ", ")});
    }
    return {section};
}

} // namespace brindlewick
