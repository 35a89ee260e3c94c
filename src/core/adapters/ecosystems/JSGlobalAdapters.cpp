/*
 * Lets pnpm, Yarn 1 and Bun share one adapter that lists, updates, installs and removes global
 * packages. Each scan works out the manager's global root and hands it to packagesOfRoot, which
 * lists the packages from disk and then adds the newest versions from the registry. Install,
 * update and uninstall commands start from the add and remove words given to the constructor.
 * Scans and searches use the environment of the runner they are given, while commandFolder uses
 * the environment and home folder stored at construction.
 */
#include "core/adapters/ecosystems/JSGlobalAdapters.hpp"

#include "core/Context.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as found, so callers fall back only when it is absent.
std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& name) {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

// HOME of the environment, else the given fallback (the account's home folder).
std::string homeOf(const std::map<std::string, std::string>& environment, const std::optional<std::string>& fallback) {
    if (auto home = variable(environment, "HOME")) return *home;
    return fallback.value_or("");
}

// The printed path: surrounding white space and line breaks removed.
std::string printedPath(const ProcessResult& result) { return text::trimmed(result.stdoutString()); }

} // namespace

// ---- common part ----

JSGlobalAdapter::JSGlobalAdapter(ManagerKind kind, std::string executableName, CommandArguments addWords,
                                 CommandArguments removeWords, std::string detailTitle,
                                 std::optional<EnvironmentMap> processEnvironment, std::optional<std::string> home)
    : PackageManagerAdapter(kind, std::move(executableName)), processEnvironment_(std::move(processEnvironment)),
      home_(std::move(home)), addWords_(std::move(addWords)), removeWords_(std::move(removeWords)),
      detailTitle_(std::move(detailTitle)) {}

// The listing needs only the disk. With checkOutdated off or nothing installed it returns before
// the registry is looked up, so such a scan makes no request.
std::vector<ManagedPackage> JSGlobalAdapter::packagesOfRoot(const fs::path& root, ManagerKind kind,
                                                            const ManagerContext& context) {
    auto packages = JSGlobal::packages(JSGlobal::installed(root), kind, WriteAccess::isWritable(root));
    if (!context.options.checkOutdated || packages.empty()) return packages;
    std::vector<std::string> names;
    for (const auto& package : packages) names.push_back(package.identifier());
    // A registry that cannot be asked is the scan's failure, never "up to date": the packages stay listed.
    auto latest = askAfterListing(
        packages, [&] { return JSGlobal::latestVersions(names, context.runner->environment, context.stop); });
    applyNewest(packages, latest);
    return packages;
}

namespace {
// "<name>@<version>".
Operand at(const std::string& name, const std::string& version) {
    return Operand::joined(Operand::name(name), "@", Operand::version(version));
}
} // namespace

// An update is an add with the "latest" tag, in one command for the whole list: for a and b pnpm
// gets `add --global a@latest b@latest`. The list should hold at least one package, since the add
// words are returned even without any.
std::vector<CommandArguments> JSGlobalAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments = addWords_;
    for (const auto& package : packages) arguments.add(at(package.identifier(), "latest"));
    return {arguments};
}

// The unnamed flag has no effect: the command is the same whether or not dependencies are to be
// ignored.
CommandArguments JSGlobalAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    CommandArguments arguments = removeWords_;
    arguments.add(Operand::name(package.identifier()));
    return arguments;
}

CommandArguments JSGlobalAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    CommandArguments arguments = addWords_;
    // The version is used only when it is asked for and the entry has one; otherwise the bare name
    // leaves the choice to the manager.
    arguments.add(exactVersion && entry.version ? at(entry.identifier, *entry.version)
                                                : Operand::name(entry.identifier));
    return arguments;
}

// The same answer whatever is installed, even for packages marked as requiring privileges.
PrivilegeRequirement JSGlobalAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

// Gives a reason when the identifier cannot be passed to the manager as an operand; no value means
// the update is allowed. Uninstalling applies the same test.
std::optional<std::string> JSGlobalAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> JSGlobalAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

// The manager's own path is not used. The command files are looked for in the folder the concrete
// adapter names through commandFolder; when it names none, the hints hold commands without file
// paths.
UsageHints JSGlobalAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    return JSGlobal::usageHints(package, commandFolder());
}

std::vector<DetailSection> JSGlobalAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    return JSGlobal::details(package, detailTitle_);
}

// Takes the same runner environment as the version check, so both look up the same registry.
std::vector<SearchResult> JSGlobalAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    return JSGlobal::search(query, limit, kind(), context.runner->environment, context.stop);
}

// ---- pnpm ----

PnpmAdapter::PnpmAdapter()
    : JSGlobalAdapter(ManagerKind::pnpm, "pnpm", {"add", "--global"}, {"remove", "--global"}, "pnpm", std::nullopt,
                      std::nullopt) {}

// Keeps the environment and home folder for commandFolder. An adapter made by the default
// constructor has neither, so its usage hints name no command files.
PnpmAdapter::PnpmAdapter(const Context& context)
    : JSGlobalAdapter(ManagerKind::pnpm, "pnpm", {"add", "--global"}, {"remove", "--global"}, "pnpm",
                      context.environment.variables(), context.homeDirectory.string()) {}

std::vector<ManagedPackage> PnpmAdapter::scan(const ManagerContext& context) const {
    fs::path printed = printedPath(context.run({"root", "--global"}, {0}, {}));
    // Only an absolute path names a root; anything else would be read relative to the working folder.
    if (!printed.is_absolute()) return {};
    // `pnpm root --global` prints the node_modules folder itself, but packagesOfRoot expects the
    // folder above it, where package.json lies: "/x/global/node_modules" becomes "/x/global".
    return packagesOfRoot(printed.parent_path(), kind(), context);
}

std::vector<CommandArguments> PnpmAdapter::cleanupArguments(bool dryRun) const {
    // `pnpm store prune` deletes at once, so a dry run gets no command at all.
    if (dryRun) return {};
    return {{"store", "prune"}};
}

// pnpm replaces itself with its own subcommand; the path of the executable does not change the
// answer.
std::optional<ToolUpdate> PnpmAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{std::nullopt, {"self-update"}, PrivilegeRequirement::none};
}

// Every failure gives no value, so a registry that cannot be reached leaves the tool's newest
// version unknown. This differs from packagesOfRoot, where a failed request counts as a failure of
// the scan.
std::optional<std::string> PnpmAdapter::latestToolVersion(const ManagerContext& context) const {
    // The registry npm is configured with: the tool never assumes a public address of its own.
    try {
        auto base = JSGlobal::registry(context.runner->environment);
        if (!base) return std::nullopt;
        // pnpm is itself an npm package, so its newest version is read like that of any other. Its
        // name has no scope and needs no encoding.
        auto body = HTTPClient::get(*base + "pnpm/latest", 15, {}, context.stop);
        if (!body) return std::nullopt;
        return ToolReleases::parseVersionField(*body);
    } catch (...) {
        return std::nullopt;
    }
}

// pnpm can appear among its own global packages, and removing it there would take away the manager
// this adapter runs. Other names go on to the common operand check.
std::optional<std::string> PnpmAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    if (package.identifier() == "pnpm")
        return tr("pnpm itself – update it with `pnpm self-update`",
                  "pnpm selbst – aktualisieren mit `pnpm self-update`");
    return JSGlobalAdapter::uninstallBlockReason(package);
}

// Names the installed version explicitly, so that a reinstall does not move the package to another
// one. The words are spelled out because `--force` is not part of the common add words.
std::optional<CommandArguments> PnpmAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"add", "--global", "--force", at(package.identifier(), package.installedVersion)};
}

// PNPM_HOME wins when set; otherwise a home of "/Users/a" gives "/Users/a/Library/pnpm". Without a
// stored environment the folder is unknown.
std::optional<fs::path> PnpmAdapter::commandFolder() const {
    if (!processEnvironment_) return std::nullopt;
    if (auto pnpmHome = variable(*processEnvironment_, "PNPM_HOME")) return fs::path(*pnpmHome);
    return fs::path(homeOf(*processEnvironment_, home_) + "/Library/pnpm");
}

// ---- Yarn 1 ----

YarnAdapter::YarnAdapter()
    : JSGlobalAdapter(ManagerKind::yarn, "yarn", {"global", "add"}, {"global", "remove"}, "Yarn", std::nullopt,
                      std::nullopt) {}

// Yarn 1 takes `global` as a command in front of add and remove, where pnpm and Bun take a flag
// after them.
YarnAdapter::YarnAdapter(const Context& context)
    : JSGlobalAdapter(ManagerKind::yarn, "yarn", {"global", "add"}, {"global", "remove"}, "Yarn",
                      context.environment.variables(), context.homeDirectory.string()) {}

std::vector<ManagedPackage> YarnAdapter::scan(const ManagerContext& context) const {
    std::string version = text::trimmed(context.run({"--version"}, {0}, {}).stdoutString());
    // Yarn 2 and later have no `global` command, so the version has to be checked before the
    // folder is asked for. Such a Yarn gives an empty list and no error.
    if (!text::startsWith(version, "1.")) return {};
    fs::path root = printedPath(context.run({"global", "dir"}, {0}, {}));
    if (!root.is_absolute()) return {};
    // `yarn global dir` prints the folder that holds package.json, so unlike pnpm's answer it is
    // used without going up one level.
    return packagesOfRoot(root, kind(), context);
}

std::vector<CommandArguments> YarnAdapter::cleanupArguments(bool dryRun) const {
    // The dry run only prints where the cache lies; `cache clean` empties it.
    if (dryRun) return {{"cache", "dir"}};
    return {{"cache", "clean"}};
}

// Depends on the home folder alone: "/Users/a" gives "/Users/a/.yarn/bin".
std::optional<fs::path> YarnAdapter::commandFolder() const {
    if (!processEnvironment_) return std::nullopt;
    return fs::path(homeOf(*processEnvironment_, home_) + "/.yarn/bin");
}

// ---- Bun ----

BunAdapter::BunAdapter()
    : JSGlobalAdapter(ManagerKind::bun, "bun", {"add", "--global"}, {"remove", "--global"}, "Bun", std::nullopt,
                      std::nullopt) {}

BunAdapter::BunAdapter(const Context& context)
    : JSGlobalAdapter(ManagerKind::bun, "bun", {"add", "--global"}, {"remove", "--global"}, "Bun",
                      context.environment.variables(), context.homeDirectory.string()) {}

namespace {
// Shared by globalRoot and commandFolder, so that packages and commands are looked for under the
// same base. BUN_INSTALL wins; otherwise a home of "/Users/a" gives "/Users/a/.bun".
std::string bunBase(const std::map<std::string, std::string>& environment, const std::optional<std::string>& home) {
    if (auto install = variable(environment, "BUN_INSTALL")) return *install;
    return homeOf(environment, home) + "/.bun";
}
} // namespace

// BUN_INSTALL_GLOBAL_DIR is taken as the root itself, while the base folder still needs
// "/install/global" added. Being handed only an environment, it takes the home folder from HOME.
fs::path BunAdapter::globalRoot(const EnvironmentMap& environment) {
    if (auto global = variable(environment, "BUN_INSTALL_GLOBAL_DIR")) return fs::path(*global);
    return fs::path(bunBase(environment, std::nullopt) + "/install/global");
}

std::string BunAdapter::releaseVersion(const std::string& tag) {
    // The prefix is five characters long, so "bun-v1.2.3" gives "1.2.3"; a tag without it is
    // returned unchanged.
    if (text::startsWith(tag, "bun-v")) return tag.substr(5);
    return tag;
}

// Runs no Bun command to find the packages, as the root follows from the environment alone.
std::vector<ManagedPackage> BunAdapter::scan(const ManagerContext& context) const {
    return packagesOfRoot(globalRoot(context.runner->environment), kind(), context);
}

std::vector<CommandArguments> BunAdapter::cleanupArguments(bool dryRun) const {
    // Without `rm`, the command prints the cache folder and deletes nothing.
    if (dryRun) return {{"pm", "cache"}};
    return {{"pm", "cache", "rm"}};
}

std::optional<ToolUpdate> BunAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{std::nullopt, {"upgrade"}, PrivilegeRequirement::none};
}

// Bun's newest version comes from its GitHub release tag and not from the npm registry, so the
// tag's prefix has to be removed before it can be compared with a plain version.
std::optional<std::string> BunAdapter::latestToolVersion(const ManagerContext& context) const {
    auto tag = ToolReleases::gitHub("oven-sh/bun", context);
    if (!tag) return std::nullopt;
    return releaseVersion(*tag);
}

// BUN_INSTALL_GLOBAL_DIR moves only the package root, so it plays no part here; the commands stay
// in the base folder's "bin".
std::optional<fs::path> BunAdapter::commandFolder() const {
    if (!processEnvironment_) return std::nullopt;
    return fs::path(bunBase(*processEnvironment_, home_) + "/bin");
}

} // namespace brindlewick
