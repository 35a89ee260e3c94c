/*
 * Builds the conflict report from the login shell's PATH, the start-up files and a scan of
 * installed packages. report() drives the rest: PATH becomes a list of checked entries, and the
 * folders that survive go to conflicts(), which finds commands present more than once. For each
 * copy, provider() works out an owner from the resolved file path and links it to a package id
 * from the scan. duplicates() uses the scan alone and compares packages by a normalised name. The
 * suggested fixes are computed from the report itself, so its other findings must be filled in
 * first.
 */
#include "core/conflicts/ConflictService.hpp"
#include "core/process/ExecutableLocator.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/conflicts/ConflictFixes.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TaskGroup.hpp"
#include "core/util/TextFiles.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::ConflictService {

namespace fs = std::filesystem;

namespace {

// A start-up file is a few KB; a larger one is not read.
constexpr std::size_t shellFileLimit = std::size_t{4} << 20;
// /etc/paths.d holds a handful of files; a folder holding far more is not taken for PATH sources.
constexpr std::size_t pathsDirectoryLimit = 1000;

// Puts a backslash before each character with a meaning in an expression, so a folder is matched
// literally: "/opt/c++" becomes "\/opt\/c\+\+". Without it the plus signs would be read as
// repetition.
std::string escapedForRegex(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The pieces after the first occurrence of `fragment` in `text`, split at "/", empty pieces dropped.
std::vector<std::string> piecesAfter(const std::string& text, const std::string& fragment) {
    auto at = text.find(fragment);
    // Text without the fragment gives an empty list, and so does text that ends with it, so
    // callers test for empty before taking the first piece.
    if (at == std::string::npos) return {};
    return text::split(std::string_view(text).substr(at + fragment.size()), "/", true);
}

// The name, or "@scope/name" for a scoped package.
std::optional<std::string> packageOf(const std::vector<std::string>& pieces) {
    if (pieces.empty()) return std::nullopt;
    // The pieces "@scope", "tool", "bin" give "@scope/tool". A lone "@scope" falls through and is
    // returned as it stands.
    if (text::startsWith(pieces[0], "@") && pieces.size() > 1) return pieces[0] + "/" + pieces[1];
    return pieces[0];
}

// Comparing with home plus a slash keeps "/Users/abc" from being shortened when home is
// "/Users/ab". An empty home is ruled out first, because every absolute path would then start with
// it and get a tilde.
std::string withTilde(const std::string& path, const std::string& home) {
    if (!home.empty() && home != "/") {
        if (path == home) return "~";
        if (text::startsWith(path, home + "/")) return "~" + path.substr(home.size());
    }
    return path;
}

// "/usr/bin" gives "/usr", "/usr" gives "/", and a path without a slash gives the empty string,
// which provider() takes to mean there is no parent.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows links, so a link whose target is gone counts as missing. isFolder is written only
// on success, so the caller must set it beforehand.
bool existsFollowingLinks(const std::string& path, bool* isFolder = nullptr) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (isFolder) *isFolder = S_ISDIR(info.st_mode);
    return true;
}

// Resolves all links to the final file and gives nothing when that fails, for example for a
// dangling link. The buffer has the PATH_MAX size that realpath requires.
std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// Every name of /etc/paths.d, hidden ones too, in byte order (code point order for UTF-8).
std::vector<std::string> pathsDirectoryNames(const fs::path& folder) {
    using FolderListing::Hidden, FolderListing::Order;
    return FolderListing::list(folder, Hidden::included, Order::byName, pathsDirectoryLimit).names;
}

} // namespace

// A prefix covers itself and what lies below it, compared by whole folder names: a prefix
// "/usr/bin" would cover "/usr/bin/git" but not "/usr/bin2/git". The prefixes must not be empty,
// since back() is called on them.
bool isSystemPath(std::string_view path) {
    for (std::string_view prefix : systemPrefixes) {
        if (path == prefix) return true;
        std::string under(prefix);
        if (under.back() != '/') under += '/';
        if (text::startsWith(path, under)) return true;
    }
    return false;
}

// Gives the readable start-up files, home files first and /etc after them. definitions() reports
// places in this same order. The name is the form shown in the report, with a tilde for home
// files, while the path is what gets read.
std::vector<ShellFile> shellFiles(const std::string& home) {
    std::vector<std::pair<std::string, std::string>> candidates; // name, path
    for (const char* file : {".zshenv", ".zprofile", ".zshrc", ".zlogin", ".bash_profile", ".bashrc", ".profile",
                             ".config/fish/config.fish"})
        candidates.emplace_back(std::string("~/") + file, home + "/" + file);
    for (const char* file : {"/etc/paths", "/etc/zshenv", "/etc/zprofile", "/etc/zshrc", "/etc/profile"})
        candidates.emplace_back(file, file);
    for (const auto& name : pathsDirectoryNames("/etc/paths.d"))
        candidates.emplace_back("/etc/paths.d/" + name, "/etc/paths.d/" + name);
    std::vector<ShellFile> files;
    // A file whose text cannot be obtained is left out instead of being kept as empty.
    for (const auto& [name, path] : candidates)
        if (auto text = TextFiles::readUTF8(path, shellFileLimit)) files.push_back({name, std::move(*text)});
    return files;
}

// Finds where a folder is written in the start-up files by searching their text; no shell code is
// evaluated. The folder should come without a trailing slash, because the expression adds an
// optional one.
std::vector<std::string> definitions(const std::string& folder, const std::vector<ShellFile>& files,
                                     const std::string& home) {
    std::vector<std::string> forms{folder};
    // A folder below home may be written in four ways: "/Users/ab/bin" is also searched as
    // "$HOME/bin", "${HOME}/bin" and "~/bin".
    if (!home.empty() && text::startsWith(folder, home + "/")) {
        std::string rest = folder.substr(home.size());
        forms.push_back("$HOME" + rest);
        forms.push_back("${HOME}" + rest);
        forms.push_back("~" + rest);
    }
    std::vector<Regex> expressions;
    for (const auto& form : forms) {
        try {
            // The folder must stand as a whole PATH element, bounded on both sides by a line end,
            // blank, colon, quote or similar mark. "/opt/x" is therefore found in
            // "PATH=/opt/x/:$PATH", but not in "/opt/x/bin" or "/my/opt/x".
            expressions.emplace_back("(^|[\\s:\"'=(])" + escapedForRegex(form) + "/?($|[\\s:\"')\\\\;])");
        } catch (const std::exception&) {
            // A written form that makes no expression is dropped.
        }
    }
    std::vector<std::string> places;
    for (const auto& file : files) {
        // True for files inside /etc/paths.d, whose places are reported by file name alone.
        // /etc/paths shares the prefix but is excluded, so its places carry a line number like
        // those of the other files.
        bool pathsDirectory = text::startsWith(file.name, "/etc/paths") && file.name != "/etc/paths";
        auto lines = text::split(file.text, "\n");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A line that is commented out sets nothing, so it is no source of the entry.
            if (text::startsWith(text::trimmedOf(lines[i], " \t"), "#")) continue;
            bool named = std::any_of(expressions.begin(), expressions.end(),
                                     [&](const Regex& expression) { return expression.matches(lines[i]); });
            if (!named) continue;
            places.push_back(pathsDirectory ? file.name : file.name + ":" + std::to_string(i + 1));
        }
    }
    return places;
}

// Checks each PATH element on disk and links repeats to their first occurrence. The entries stay
// in PATH order, which conflicts() later depends on to tell which copy runs.
std::vector<ConflictReport::PathEntry> pathEntries(const std::vector<std::string>& path,
                                                   const std::vector<ShellFile>& files, const std::string& home) {
    std::vector<ConflictReport::PathEntry> entries;
    std::map<std::string, std::int64_t> firstPosition;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string& element = path[i];
        // An empty element gets no entry but still uses up its position: "/a", "", "/b" give
        // positions 1 and 3.
        if (element.empty()) continue;
        ConflictReport::PathEntry entry;
        entry.position = static_cast<std::int64_t>(i + 1);
        entry.directory = element;
        bool folder = false;
        entry.exists = existsFollowingLinks(element, &folder);
        entry.isDirectory = entry.exists && folder;
        // One trailing slash is dropped for comparison, so "/opt/x/" repeats "/opt/x"; the root
        // "/" is kept whole. The entry itself keeps the spelling found in PATH.
        std::string key = element.size() > 1 && element.back() == '/' ? element.substr(0, element.size() - 1) : element;
        // Repeats refer to the first occurrence, not the previous one: for "/a", "/b", "/a", "/a",
        // entries 3 and 4 both point to 1.
        if (auto found = firstPosition.find(key); found != firstPosition.end())
            entry.duplicateOf = found->second;
        else
            firstPosition.emplace(key, entry.position);
        entry.definedIn = definitions(key, files, home);
        entry.isSystem = isSystemPath(key);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Names who installed a command. `path` is where PATH finds it and `target` is the file behind any
// links. The rules are tried from top to bottom and the first match returns, so their order
// matters: a new rule must stand before any broader one that would also match its paths.
ConflictReport::Provider provider(const std::string& path, const std::string& target,
                                  const std::set<std::string>& knownPackages, const std::string& home) {
    ConflictReport::Provider result{path, target, "", std::nullopt, false};
    // An id built from a path is only a guess, so it is kept only when the scan found that
    // package; otherwise the provider has an owner but no package id.
    auto known = [&](const std::string& id) -> std::optional<std::string> {
        return knownPackages.count(id) ? std::optional<std::string>(id) : std::nullopt;
    };
    // Changes `result` as well as returning a copy of it. The system branches near the end use the
    // first effect: they set the owner, then mark the same `result` as system.
    auto set = [&](std::string owner, std::optional<std::string> id = std::nullopt) {
        result.owner = std::move(owner);
        if (id) result.packageId = known(*id);
        return result;
    };
    auto has = [&](const char* fragment) { return text::contains(target, fragment); };

    // ".../Cellar/git/2.44.0/bin/git" gives the owner "Homebrew git 2.44.0" and the id "brew:git";
    // the version stays out of the id.
    if (has("/Cellar/")) {
        auto pieces = piecesAfter(target, "/Cellar/");
        std::string name = pieces.empty() ? "" : pieces[0];
        return set(pieces.size() > 1 ? "Homebrew " + name + " " + pieces[1] : "Homebrew " + name, "brew:" + name);
    }
    // Stands before the application bundle rule, so a bundle kept inside the Caskroom is credited
    // to its cask.
    if (has("/Caskroom/")) {
        auto pieces = piecesAfter(target, "/Caskroom/");
        std::string name = pieces.empty() ? "" : pieces[0];
        return set("Homebrew Cask " + name, "cask:" + name);
    }
    if (text::startsWith(target, "/opt/local/")) return set("MacPorts");
    // The folder alone does not decide: the file must exist and DenoAdapter must recognise it as a
    // script. Otherwise the later rules get their turn.
    if (has("/.deno/bin/") && existsFollowingLinks(target) && DenoAdapter::script(target)) {
        std::string component = lastComponent(target);
        return set("Deno " + component, "deno:" + component);
    }
    if (has("/pnpm/global/")) {
        std::string rest = target.substr(target.find("/pnpm/global/") + std::string("/pnpm/global/").size());
        // Skips the folders between the global store and the package:
        // "5/node_modules/typescript/bin/tsc" is cut to "typescript/bin/tsc", which gives the
        // package "typescript".
        if (auto cut = rest.find("/node_modules/"); cut != std::string::npos)
            rest = rest.substr(cut + std::string("/node_modules/").size());
        auto package = packageOf(text::split(rest, "/", true)).value_or("");
        return set("pnpm " + package, "pnpm:" + package);
    }
    for (auto [fragment, manager] :
         {std::pair{"/.bun/install/global/node_modules/", "bun"}, std::pair{"/yarn/global/node_modules/", "yarn"},
          std::pair{"/lib/node_modules/", "npm"}}) {
        if (!has(fragment)) continue;
        // packageOf keeps the scope, so ".../lib/node_modules/@scope/tool/bin/run.js" gives
        // "npm:@scope/tool".
        auto package = packageOf(piecesAfter(target, fragment)).value_or("");
        return set(std::string(manager) + " " + package, std::string(manager) + ":" + package);
    }
    for (auto [fragment, manager] : {std::pair{"/pipx/venvs/", "pipx"}, std::pair{"/uv/tools/", "uv"}}) {
        if (!has(fragment)) continue;
        auto pieces = piecesAfter(target, fragment);
        std::string name = pieces.empty() ? "" : pieces[0];
        return set(std::string(manager) + " " + name, std::string(manager) + ":" + name);
    }
    if (has("/Library/Frameworks/Python.framework/Versions/")) {
        auto pieces = piecesAfter(target, "/Library/Frameworks/Python.framework/Versions/");
        return set(std::string(pythonLabel) + " Python " + (pieces.empty() ? "" : pieces[0]));
    }
    // Cuts at the first bundle in the path, so a helper application nested inside another is
    // credited to the outer one.
    if (auto at = target.find(".app/Contents/"); at != std::string::npos) {
        std::string bundle = target.substr(0, at) + ".app";
        return set(lastComponent(bundle), "app:" + bundle);
    }
    if (has("/.dotnet/tools/")) {
        auto pieces = piecesAfter(target, "/.dotnet/tools/");
        // Only a path through the store folder shows the tool's name and version; other files
        // under the tools folder get the general label.
        if (pieces.size() >= 3 && pieces[0] == ".store") return set(".NET tool " + pieces[1] + " " + pieces[2]);
        return set(".NET tool");
    }
    if (has("/.krew/store/")) {
        auto pieces = piecesAfter(target, "/.krew/store/");
        std::string name = pieces.empty() ? "" : pieces[0];
        return set("krew " + name, "krew:" + name);
    }
    if (has("/.cargo/bin/")) return set("Cargo");
    if (has("/.sdkman/candidates/")) {
        auto pieces = piecesAfter(target, "/.sdkman/candidates/");
        // The id holds the whole version folder: ".../candidates/java/21/bin/java" gives "sdk:"
        // followed by the path up to "java/21". With fewer than two pieces no id can be formed and
        // the later rules are tried.
        if (pieces.size() >= 2) {
            std::string fragment = "/.sdkman/candidates/";
            std::string folder =
                target.substr(0, target.find(fragment) + fragment.size()) + pieces[0] + "/" + pieces[1];
            return set("SDKMAN " + pieces[0] + " " + pieces[1], "sdk:" + folder);
        }
    }
    if (has("/node-versions/") && has("fnm")) {
        auto pieces = piecesAfter(target, "/node-versions/");
        return set("fnm node " + (pieces.empty() ? std::string() : pieces[0]));
    }
    if (has("/.volta/")) return set("Volta");
    if (text::startsWith(target, "/usr/local/go/")) return set("Go (go.dev)");
    if (text::startsWith(target, "/nix/store/")) {
        auto pieces = piecesAfter(target, "/nix/store/");
        if (!pieces.empty()) {
            auto store = NixAdapter::storeName("/nix/store/" + pieces[0]);
            return set(store.version ? "Nix " + store.name + " " + *store.version : "Nix " + store.name);
        }
    }
    if (has("/pkgs/") && (text::startsWith(target, "/usr/local/pkgs/") || has("/.local/pkgs/"))) {
        std::string rest = target.substr(target.find("/pkgs/") + std::string("/pkgs/").size());
        // A project name may itself contain slashes, so the first version folder marks where it
        // ends. In "python.org/v3.12.1/bin/python" the match starts at 10, leaving "python.org".
        // Without such a folder the search for an owner goes on.
        static const Regex versionFolder("/v\\d+\\.[^/]*/");
        if (auto match = versionFolder.firstMatch(rest)) {
            std::string project = rest.substr(0, match->position());
            return set("pkgx " + project, "pkgx:" + project);
        }
    }
    if (has("/.pixi/envs/")) {
        auto pieces = piecesAfter(target, "/.pixi/envs/");
        return set("pixi global " + (pieces.empty() ? std::string() : pieces[0]));
    }
    if (has("/.pixi/bin/")) return set("pixi global");
    {
        // Conda environments can lie anywhere, so this rule looks on disk for the conda-meta
        // folder two levels above the file. "/opt/conda/envs/ml/bin/python" gives the name "ml",
        // while "/opt/conda/bin/python" gives "base".
        std::string environment = parentOf(parentOf(target));
        if (!environment.empty() && existsFollowingLinks(environment + "/conda-meta")) {
            std::string name = text::endsWith(parentOf(environment), "/envs") ? lastComponent(environment) : "base";
            return set("conda " + name + " (" + withTilde(environment, home) + ")");
        }
    }
    if (has("/Library/Developer/CommandLineTools/") || has("/Xcode.app/")) {
        set("Xcode Command Line Tools");
        // Marked as system like the copies in system folders, so a user's own copy in front of it
        // counts as overriding the system, not as a second installation.
        result.isSystem = true;
        return result;
    }
    if (isSystemPath(target)) {
        set("macOS");
        result.isSystem = true;
        return result;
    }
    // With no owner recognised, the folder where PATH finds the command stands in for one. It uses
    // `path` rather than `target`, because that is the place the user knows.
    return set(withTilde(parentOf(path), home), "bin:" + path);
}

// Finds commands that several PATH folders offer as different files. The folders must come in PATH
// order, since the first copy found is taken as the one that runs.
std::vector<ConflictReport::CommandConflict> conflicts(const std::vector<std::string>& folders,
                                                       const std::set<std::string>& knownPackages,
                                                       const std::string& home) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> candidates;
    for (const auto& folder : folders) {
        for (const auto& name : FolderListing::visibleNames(folder)) {
            std::string candidate = folder + "/" + name;
            if (!isExecutableFile(candidate)) continue;
            auto& found = candidates[name];
            // The first copy of a name records it in `order`, so each name is listed once however
            // many folders hold it.
            if (found.empty()) order.push_back(name);
            found.push_back(candidate);
        }
    }
    std::vector<ConflictReport::CommandConflict> result;
    for (const auto& name : order) {
        const auto& found = candidates[name];
        if (found.size() < 2) continue;
        std::vector<ConflictReport::Provider> providers;
        std::set<std::string> seen;
        for (const auto& candidate : found) {
            // Copies that resolve to the same file count once, keeping the earliest. A file that
            // cannot be resolved is compared by its own path.
            std::string target = realPath(candidate).value_or(candidate);
            if (!seen.insert(target).second) continue;
            providers.push_back(provider(candidate, target, knownPackages, home));
        }
        // Checked again after resolving: two links to one file leave a single provider, which is
        // no conflict.
        if (providers.size() < 2) continue;
        ConflictReport::CommandConflict conflict;
        conflict.command = name;
        conflict.winner = providers.front();
        conflict.shadowed.assign(providers.begin() + 1, providers.end());
        bool allSystem = std::all_of(conflict.shadowed.begin(), conflict.shadowed.end(),
                                     [](const ConflictReport::Provider& copy) { return copy.isSystem; });
        // Overriding the system means a non-system winner that hides system copies alone. One more
        // non-system copy among the hidden ones, or a system winner, makes it a conflict of
        // installations.
        conflict.kind = !conflict.winner.isSystem && allSystem ? ConflictReport::CommandConflict::Kind::overridesSystem
                                                               : ConflictReport::CommandConflict::Kind::installations;
        result.push_back(std::move(conflict));
    }
    // Conflicts between installations come first, then those that merely override the system, each
    // group by command name.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a.kind != b.kind) return a.kind == ConflictReport::CommandConflict::Kind::installations;
        return a.command < b.command;
    });
    return result;
}

// Gives the key under which packages of different managers are taken for the same software. Letter
// case is dropped, and underscores, dots and spaces become hyphens, so "Foo_Bar.baz" and
// "foo-bar-baz" meet.
std::string normalizedName(const ManagedPackage& package) {
    std::string name = text::lowercased(package.manager() == ManagerKind::mas ? package.name : package.identifier());
    if (package.manager() == ManagerKind::brew || package.manager() == ManagerKind::cask) {
        auto pieces = text::split(name, "/", true);
        if (!pieces.empty()) name = pieces.back();
        auto parts = text::split(name, "@", true);
        if (!parts.empty()) name = parts.front();
    }
    for (char& c : name)
        if (c == '_' || c == '.' || c == ' ') c = '-';
    return name;
}

// The groups hold pointers into `packages`, which must stay unchanged until the members have been
// copied out.
std::vector<ConflictReport::Duplicate> duplicates(const std::vector<ManagedPackage>& packages) {
    std::map<std::string, std::vector<const ManagedPackage*>> groups;
    for (const auto& package : packages) {
        if (!ManagerKinds::isPackageManager(package.manager())) continue;
        // Packages marked as installed by brew are passed over, as are dependencies below, which
        // were not installed for their own sake.
        if (package.metadataEntry("installer") == std::optional<std::string>("brew")) continue;
        if (package.installReason == ManagedPackage::InstallReason::dependency) continue;
        groups[normalizedName(package)].push_back(&package);
    }
    std::vector<ConflictReport::Duplicate> result;
    for (auto& [name, group] : groups) {
        std::set<ManagerKind> managers;
        for (const auto* package : group) managers.insert(package->manager());
        if (managers.size() < 2) continue;
        // Members follow the order of the manager enumeration; the stable sort keeps the scan
        // order within one manager.
        std::stable_sort(group.begin(), group.end(),
                         [](const auto* a, const auto* b) { return a->manager() < b->manager(); });
        ConflictReport::Duplicate duplicate;
        duplicate.name = name;
        for (const auto* package : group)
            duplicate.members.push_back({package->id(), package->manager(), package->installedVersion});
        result.push_back(std::move(duplicate));
    }
    // std::map orders its keys bytewise, which is code point order for UTF-8.
    return result;
}

// Gathers the sources, then fills the report step by step. sources.scan and sources.loginShell may
// run at the same time, so they must not share unguarded state.
ConflictReport report(const ReportSources& sources) {
    // The scan of all managers runs while the login shell starts; both take most of the time.
    LoginShellPath::Result shell;
    ScanReport scan;
    {
        TaskGroup<ScanReport> scanning;
        scanning.spawn([&](StopToken) { return sources.scan(); });
        shell = sources.loginShell();
        // Waits for the one task spawned above, so the scan is complete before its packages are
        // used.
        scan = std::move(*scanning.next());
    }

    std::set<std::string> known;
    for (const auto& package : scan.packages) known.insert(package.id());
    auto files = sources.shellFiles();
    ConflictReport result;
    result.shell = shell.shell;
    result.pathSource = shell.source;
    result.path = pathEntries(shell.path, files, sources.home);
    std::vector<std::string> folders;
    // Repeats and entries that are not folders add no new commands, so they are left out; the rest
    // keep their PATH order.
    for (const auto& entry : result.path)
        if (!entry.duplicateOf && entry.isDirectory) folders.push_back(entry.directory);
    result.conflicts = conflicts(folders, known, sources.home);
    result.duplicates = duplicates(scan.packages);
    result.generatedAt = dates::wholeSeconds(sources.now());
    // Gets the same file texts that the entries were searched in, so the line numbers in
    // `definedIn` still fit them.
    result.fixes = ConflictFixes::fixes(result, files, sources.home);
    result.edits = ShellFileEditor(sources.configDirectory, sources.home, sources.now).history();
    return result;
}

} // namespace brindlewick::ConflictService
