/*
 * Finds software that was installed by hand or with pip and plans its move to a package manager.
 * report() scans the installed packages while it loads the cask catalog, then matchApps pairs apps
 * with casks and pythonTools picks the pip packages that are tools of their own. planAdopt and
 * planMigration turn entries of that report into commands, or into skipped items with a reason;
 * they run nothing themselves. The matching and planning steps work on the values handed to them,
 * so folders, catalog and scan must belong to the same machine state.
 */
#include "core/adopt/AdoptionService.hpp"

#include <algorithm>
#include <map>

#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/inventory/AppInventory.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TextFiles.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/Text.hpp"
#include "core/util/Background.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

constexpr double catalogMaxAge = 86400;

using Reason = std::pair<std::string, std::string>;

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// pip's key of a name: lower case, "_" and then "." as "-".
std::string toolKey(const std::string& identifier) {
    std::string key = text::lowercased(identifier);
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), '.', '-');
    return key;
}

// An empty result comes with a refusal, and a result with commands leaves refusal untouched.
// Callers therefore pass in an empty one and may test either.
std::vector<std::string> commandsOf(const ManagedPackage& package, std::optional<Reason>& refusal) {
    // The marker is used as a folder: the files read below lie in it, so without it neither the
    // origin nor the commands of the package can be told.
    auto marker = PipAdapter().usageHints(package, fs::path("/")).installMarker;
    if (!marker) {
        refusal = Reason{"its install record was not found", "sein Installationsvermerk wurde nicht gefunden"};
        return {};
    }
    // pip records where a distribution came from when it was not the package index (PEP 610).
    if (package.metadataEntry("editable") || fs::exists(*marker / "direct_url.json")) {
        refusal = Reason{"installed from elsewhere than the package index – move it by hand",
                         "nicht aus dem Paketindex installiert – von Hand umziehen"};
        return {};
    }
    auto text = TextFiles::readUTF8(*marker / "entry_points.txt");
    // A missing or unreadable entry_points.txt ends in the same refusal as one that lists no
    // commands.
    auto commands = text ? AdoptionService::parseEntryPoints(*text) : std::vector<std::string>{};
    if (commands.empty()) refusal = Reason{"installs no commands", "installiert keine Befehle"};
    return commands;
}

} // namespace

// The scanner is taken over by value, but of the context just the address is kept: it must outlive
// the service.
AdoptionService::AdoptionService(SystemScanner scanner, const Context& context)
    : scanner_(std::move(scanner)), context_(&context) {}

AdoptionService AdoptionService::standard(const Context& context) {
    return AdoptionService(SystemScanner(SystemScanner::defaultAdapters(context),
                                         ExecutableLocator::fromContext(context),
                                         PinStore(PinStore::defaultURL(context)), context),
                           context);
}

// A failing catalog does not end the report. The app list is then empty, catalogError says why,
// and the Python tools are still worked out.
AdoptionReport AdoptionService::report(bool refreshCatalog) const {
    const Context& context = *context_;
    // The scan runs beside the loading of the catalog, so the two waits overlap. The lambda holds
    // references to this call's context and to the service; scanning.get() below collects the
    // result before they are used further.
    auto scanning = inBackground([&] {
        ScanOptions options;
        options.checkOutdated = false;
        options.timeout = std::chrono::seconds(120);
        options.refreshIndex = true;
        return scanner_.scan(std::set<ManagerKind>{ManagerKind::app, ManagerKind::cask, ManagerKind::pip,
                                                   ManagerKind::pipx, ManagerKind::uv},
                             options, {}, {}, context.stopToken());
    });
    std::optional<CaskCatalog> catalog;
    std::optional<std::string> catalogError;
    try {
        // The order of the handlers matters if a LocalizedError is also a std::exception: the
        // first one keeps its translated message.
        catalog = CaskCatalog::load(context, catalogMaxAge, refreshCatalog, CaskCatalog::cacheURL(context));
    } catch (const LocalizedError& error) {
        catalogError = error.message();
    } catch (const std::exception& error) {
        catalogError = error.what();
    }
    ScanReport scan = scanning.get();

    std::vector<ManagedPackage> manualApps, pipPackages;
    std::set<std::string> installedCasks;
    for (const auto& package : scan.packages) {
        // An app without a "store" entry also differs from "Setapp" and counts as manual. Setapp's
        // apps match none of the branches and are left out of every count.
        if (package.manager() == ManagerKind::app &&
            package.metadataEntry("store") != std::optional<std::string>("Setapp"))
            manualApps.push_back(package);
        else if (package.manager() == ManagerKind::cask)
            installedCasks.insert(package.identifier());
        else if (package.manager() == ManagerKind::pip)
            pipPackages.push_back(package);
    }
    std::vector<AdoptionReport::App> apps;
    if (catalog) apps = matchApps(manualApps, *catalog, installedCasks, AppInventory::defaultRoots(context));

    std::vector<ManagerKind> targets;
    std::optional<std::string> pip;
    bool pipSeen = false;
    // The targets keep the order of the scan's manager list. pipSeen makes the first pip entry
    // decide, even when it has no path; a later one does not stand in for it.
    for (const auto& status : scan.managers) {
        if (status.available && (status.kind == ManagerKind::pipx || status.kind == ManagerKind::uv))
            targets.push_back(status.kind);
        if (status.kind == ManagerKind::pip && !pipSeen) {
            pipSeen = true;
            pip = status.executablePath;
        }
    }
    bool externallyManaged = false;
    // Asking pip starts a process, so it is done when a path is known; without pip the flag stays
    // false.
    if (pip) {
        ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
        externallyManaged = PipAdapter::isExternallyManaged(*pip, runner);
    }

    AdoptionReport report;
    report.catalogDate = catalog ? std::optional<Date>(catalog->fetchedAt) : std::nullopt;
    report.apps = std::move(apps);
    report.pythonTools = pythonTools(pipPackages, targets, externallyManaged, &scan);
    // Without the cask list no app was compared: none is unmatched, all are unchecked.
    auto manualCount = static_cast<std::int64_t>(manualApps.size());
    // matchApps returns at most one entry per app, so the difference can't be negative: 40 manual
    // apps with 12 matches leave 28 unmatched. Apps without a path are among those.
    if (catalog)
        report.unmatchedApps = manualCount - static_cast<std::int64_t>(report.apps.size());
    else
        report.uncheckedApps = manualCount;
    report.catalogError = catalogError;
    report.generatedAt = context.now();
    return report;
}

// Looks each app up by its lower-case bundle file name, ranks the casks that install such a name,
// and reports the best with the rest as alternatives. An app without a path or without a cask of
// that name is left out of the result.
std::vector<AdoptionReport::App> AdoptionService::matchApps(const std::vector<ManagedPackage>& apps,
                                                            const CaskCatalog& catalog,
                                                            const std::set<std::string>& installedCasks,
                                                            const std::vector<fs::path>& folders) {
    // The index points into the catalog's own casks, so the catalog must not change while it is in
    // use. A cask with several apps stands under each of their names.
    std::map<std::string, std::vector<const CaskCatalog::Cask*>> index;
    for (const auto& cask : catalog.casks) {
        // Deprecated casks and those already installed never become candidates, neither as the
        // choice nor among the alternatives.
        if (cask.deprecated || installedCasks.count(cask.token)) continue;
        for (const auto& artifact : cask.apps) index[text::lowercased(artifact.name)].push_back(&cask);
    }

    std::vector<AdoptionReport::App> result;
    for (const auto& package : apps) {
        auto path = package.metadataEntry("path");
        if (!path) continue;
        std::string fileName = text::lowercased(lastComponent(*path));
        auto bundleID = package.metadataEntry("bundleID");
        auto found = index.find(fileName);
        if (found == index.end()) continue;
        // A copy, because the order below depends on this app's bundle ID and the index entry may
        // serve another app with the same file name.
        std::vector<const CaskCatalog::Cask*> candidates = found->second;
        auto namesID = [&](const CaskCatalog::Cask* cask) {
            return bundleID &&
                   std::find(cask->bundleIDs.begin(), cask->bundleIDs.end(), *bundleID) != cask->bundleIDs.end();
        };
        // A cask that names the app's bundle ID comes first. Then tokens without "@" precede those
        // with one, shorter precede longer, and the alphabet settles the rest: "firefox" comes
        // before "firefox@beta" unless the bundle ID is listed by the latter alone.
        std::stable_sort(candidates.begin(), candidates.end(), [&](const auto* a, const auto* b) {
            if (bundleID && namesID(a) != namesID(b)) return namesID(a);
            bool aAt = a->token.find('@') != std::string::npos, bAt = b->token.find('@') != std::string::npos;
            if (aAt != bAt) return !aAt;
            if (a->token.size() != b->token.size()) return a->token.size() < b->token.size();
            return a->token < b->token;
        });
        const CaskCatalog::Cask& chosen = *candidates.front();
        // A cask can install several apps, so the artifact that led here is looked up again: its
        // subpath decides about the location in verdict.
        auto artifact = std::find_if(chosen.apps.begin(), chosen.apps.end(),
                                     [&](const auto& app) { return text::lowercased(app.name) == fileName; });
        if (artifact == chosen.apps.end()) continue;

        AdoptionReport::App app;
        app.packageId = package.id();
        app.name = package.name;
        app.path = *path;
        app.bundleID = bundleID;
        app.installedVersion = package.installedVersion;
        app.cask = chosen.token;
        app.caskName = chosen.name;
        app.caskVersion = chosen.version;
        app.autoUpdates = chosen.autoUpdates;
        // The name matched in any case, or there would be no candidate; the bundle ID is the
        // stronger sign and is reported when the cask lists it.
        app.match = namesID(&chosen) ? AdoptionReport::App::Match::bundleID : AdoptionReport::App::Match::name;
        app.verdict =
            verdict(*path, *artifact, package.installedVersion, package.metadataEntry("build"), chosen, folders);
        // The alternatives keep the ranking, so the next best cask stands first.
        for (auto other = std::next(candidates.begin()); other != candidates.end(); ++other)
            app.otherCasks.push_back((*other)->token);
        result.push_back(std::move(app));
    }
    // Names are compared by the rules of the display language, and the stable sort leaves apps
    // with equal names in the order of the scan.
    NameCollation collation(AppLanguages::rawValue(L10n::language()));
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return collation.compare(a.name, b.name) < 0; });
    return result;
}

// Returns the first folder that holds the path, at whatever depth, so the order of the folders
// decides when one lies in another.
std::optional<std::string> AdoptionService::applicationsFolder(const std::string& path,
                                                               const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders)
        if (text::startsWith(path, folder.string() + "/")) return folder.string();
    return std::nullopt;
}

// The tests run from the strictest to the weakest: place, self-updating, version, build. The first
// one that settles the matter returns.
AdoptionReport::App::Verdict
AdoptionService::verdict(const std::string& path, const CaskCatalog::Cask::AppArtifact& artifact,
                         const std::string& installed, const std::optional<std::string>& build,
                         const CaskCatalog::Cask& cask, const std::vector<fs::path>& folders) {
    using Verdict = AdoptionReport::App::Verdict;
    // The place comes before everything else, so even a cask that updates itself is not adoptable
    // when it would install the app somewhere else.
    if (!installsBundleAt(path, artifact, folders)) return Verdict::locationDiffers;
    // An app that updates itself may well be ahead of its cask, so the versions are not compared.
    if (cask.autoUpdates) return Verdict::adoptable;

    std::vector<std::string> pieces;
    // A cask version may carry a build after its first comma: "1.2.3,456" gives version 1.2.3 and
    // build 456, and "1.2,3,4" gives 1.2 and "3,4". Without a comma, substr(0, npos) takes the
    // whole text.
    auto comma = cask.version.find(',');
    for (auto piece :
         {cask.version.substr(0, comma), comma == std::string::npos ? std::string() : cask.version.substr(comma + 1)})
        if (!piece.empty()) pieces.push_back(piece);
    if (pieces.empty()) return Verdict::versionDiffers;
    const std::string& versionPart = pieces.front();
    std::optional<std::string> buildPart;
    if (pieces.size() > 1) buildPart = pieces[1];
    // "latest" names no release, so there is nothing to compare the installed version with.
    if (versionPart == "latest") return Verdict::versionDiffers;
    // Versions written differently still agree when their numbers are the same. A cask version
    // without numbers never does, as two empty lists would otherwise count as equal.
    if (versionPart != installed) {
        auto numbers = VersionOrder::numbers(versionPart);
        if (numbers.empty() || numbers != VersionOrder::numbers(installed)) return Verdict::versionDiffers;
    }
    // Reached when the versions agree. A build with a dot is not compared. A plain number must
    // equal the installed build, so 456 against 457 differs, while a part that is neither, such as
    // a hash, does not stand in the way.
    if (buildPart && build) {
        if (buildPart->find('.') != std::string::npos) return Verdict::adoptable;
        if (*buildPart == *build) return Verdict::adoptable;
        if (numbers::decimal(*buildPart)) return Verdict::versionDiffers;
    }
    return Verdict::adoptable;
}

// True when the cask would put this artifact at exactly this path, counted from the applications
// folder the path lies in. A path outside the given folders gives false.
bool AdoptionService::installsBundleAt(const std::string& path, const CaskCatalog::Cask::AppArtifact& artifact,
                                       const std::vector<fs::path>& folders) {
    auto folder = applicationsFolder(path, folders);
    if (!folder) return false;
    // The 1 skips the slash that applicationsFolder has made sure of.
    // "/Applications/Utilities/Foo.app" becomes "utilities/foo.app", which needs the subpath
    // "Utilities/Foo.app" and does not match the bare name "Foo.app". Both sides are lower case,
    // so case makes no difference.
    std::string relative = text::lowercased(path.substr(folder->size() + 1));
    return relative == text::lowercased(artifact.subpath ? *artifact.subpath : artifact.name);
}

// One fitting artifact is enough, even when the cask installs several apps; otherExistingBundles
// finds what lies at the places of the others.
bool AdoptionService::installsBundle(const std::string& path, const CaskCatalog::Cask& cask,
                                     const std::vector<fs::path>& folders) {
    return std::any_of(cask.apps.begin(), cask.apps.end(),
                       [&](const auto& artifact) { return installsBundleAt(path, artifact, folders); });
}

// Lists the cask's other apps that already lie in the same applications folder as path. These
// would be touched too when the cask is installed over them.
std::vector<std::string> AdoptionService::otherExistingBundles(const std::string& path, const CaskCatalog::Cask& cask,
                                                               const std::vector<fs::path>& folders) {
    std::vector<std::string> found;
    auto folder = applicationsFolder(path, folders);
    if (!folder) return found;
    for (const auto& artifact : cask.apps) {
        fs::path relative(artifact.subpath ? *artifact.subpath : artifact.name);
        // The subpath comes from the catalog and must stay inside the folder: joining an absolute
        // path would replace the folder, and ".." would climb out of it. Such artifacts are passed
        // over.
        if (relative.empty() || relative.is_absolute() ||
            std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; }))
            continue;
        std::string other = (fs::path(*folder) / relative).lexically_normal().string();
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // something in the place. The app itself is left out by comparing the texts of the paths.
        if (other != path && fs::exists(fs::symlink_status(other, error))) found.push_back(other);
    }
    return found;
}

// Gives the first reason that applies, in English and German, or nothing when the package may be
// moved. What is known from the scan is tested first; the files of the package are read last.
std::optional<std::pair<std::string, std::string>> AdoptionService::toolRefusal(const ManagedPackage& package) {
    if (package.installReason == ManagedPackage::InstallReason::dependency)
        return Reason{"a dependency of other pip packages – not a tool of its own",
                      "eine Abhängigkeit anderer pip-Pakete – kein eigenes Tool"};
    if (package.metadataEntry("installer") == std::optional<std::string>("brew"))
        return Reason{"installed by Homebrew – leave it there", "von Homebrew installiert – dort lassen"};
    // The names are written as toolKey returns them, in lower case with "-", and a new entry must
    // follow that form to be found.
    static const std::set<std::string> tooling{"pip", "setuptools", "wheel", "pipx", "uv", "virtualenv"};
    if (tooling.count(toolKey(package.identifier())))
        return Reason{"part of Python's own tooling – not moved", "Teil der Python-Werkzeuge – wird nicht umgezogen"};
    // A name or version no manager may be given is refused in the operand's own words, the text shown escaped.
    try {
        // Both calls are made for the error they throw; their results are not needed here.
        Operand::name(package.name);
        Operand::version(package.installedVersion);
    } catch (const LocalizedError& error) {
        return Reason{error.english(), error.german()};
    }
    std::optional<Reason> refusal;
    // The commands are dropped at this point, as the question is just whether commandsOf refuses
    // the package.
    commandsOf(package, refusal);
    return refusal;
}

// Collects the packages worth moving and, for each, the managers that could take it. Without held
// the targets are passed on unchecked.
std::vector<AdoptionReport::PythonTool> AdoptionService::pythonTools(const std::vector<ManagedPackage>& packages,
                                                                     const std::vector<ManagerKind>& targets,
                                                                     bool externallyManaged, const ScanReport* held) {
    std::vector<AdoptionReport::PythonTool> tools;
    for (const auto& package : packages) {
        if (package.installReason == ManagedPackage::InstallReason::dependency) continue;
        if (toolRefusal(package)) continue;
        std::optional<Reason> refusal;
        // toolRefusal returns no commands, so they are read here once more. The files may have
        // changed in between, which is why refusal is tested again.
        auto commands = commandsOf(package, refusal);
        if (refusal) continue;
        std::vector<ManagerKind> open = targets;
        if (held) {
            // A target that already has the tool is no place to move it to: with pipx and uv as
            // targets and the tool in pipx, uv remains.
            std::erase_if(open, [&](ManagerKind target) { return heldBy(package, target, *held).has_value(); });
            // A tool that every target already holds is left out. When there are no targets to
            // begin with, the tool stays in the report with an empty list.
            if (open.empty() && !targets.empty()) continue;
        }
        tools.push_back({package.id(), package.name, package.installedVersion, std::move(commands), std::move(open),
                         externallyManaged});
    }
    return tools;
}

std::optional<ManagedPackage> AdoptionService::heldBy(const ManagedPackage& pipPackage, ManagerKind target,
                                                      const ScanReport& report) {
    return PackfileService::installedPackage(report, target, pipPackage.identifier());
}

// Reads the INI-like text of entry_points.txt and returns the names left of "=" in its two script
// sections, in file order. Duplicates are kept.
std::vector<std::string> AdoptionService::parseEntryPoints(const std::string& text) {
    std::vector<std::string> names;
    bool wanted = false;
    for (const auto& raw : text::splitLines(text)) {
        if (raw.empty()) continue;
        std::string line = text::trimmedOf(raw, " \t");
        if (text::startsWith(line, "[")) {
            // Every header sets the switch anew, so a plugin section after the scripts ends the
            // collecting. The header must match exactly once blanks around the line are gone.
            wanted = line == "[console_scripts]" || line == "[gui_scripts]";
            continue;
        }
        if (!wanted || text::startsWith(line, "#")) continue;
        // The name is what stands before the "=": "black = black:patched_main" gives "black". The
        // function behind it is not needed.
        auto pieces = text::split(line, "=", true);
        if (pieces.empty()) continue;
        std::string name = text::trimmedOf(pieces.front(), " \t");
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Plans one brew command per app. An unusable token puts its app among the skipped ones and the
// others are still planned.
ActionPlanner::Plan AdoptionService::planAdopt(const std::vector<AdoptionReport::App>& apps, bool replace,
                                               const std::optional<std::string>& caskOverride, const fs::path& brew,
                                               const std::vector<fs::path>& folders) {
    ActionPlanner::Plan plan;
    for (const auto& app : apps) {
        // An override applies to every app in the list, so it makes sense for a single app.
        std::string token = caskOverride ? *caskOverride : app.cask;
        std::optional<Operand> operand;
        // The token must pass both tests, the form of a cask token and the rules for an operand,
        // since it becomes an argument of brew.
        if (CaskCatalog::isCaskToken(token)) operand = Operand::tryName(token);
        if (!operand) {
            // Invisible characters are escaped for display, so the message shows what makes the
            // token differ from the one it resembles.
            std::string shown = text::withInvisiblesEscaped(token);
            plan.skipped.push_back(
                {app.packageId,
                 tr("“" + shown + "” is not a valid cask token", "„" + shown + "“ ist kein gültiger Cask-Token"),
                 std::nullopt});
            continue;
        }
        CommandArguments arguments{"install", "--cask"};
        // Homebrew's --adopt takes over the app that is already there, while --force overwrites
        // it.
        arguments.add(replace ? Option("--force") : Option("--adopt"));
        auto folder = applicationsFolder(app.path, folders);
        // The first folder counts as the default and needs no option; an app in another one, such
        // as the user's own Applications folder, gets --appdir so the cask stays where the app is.
        // front() can't meet an empty list, as applicationsFolder finds nothing in one.
        if (folder && *folder != folders.front().string()) arguments.add(Option("--appdir="), Operand::path(*folder));
        arguments.add(*operand);

        PlannedCommand command;
        command.manager = ManagerKind::cask;
        command.executable = brew;
        command.arguments = arguments;
        command.privilege = PrivilegeRequirement::toolManaged;
        command.packageIDs = {app.packageId};
        command.title = replace ? tr("Replacing " + app.name + " with the Homebrew cask " + token,
                                     "Ersetze " + app.name + " durch den Homebrew-Cask " + token)
                                : tr("Handing " + app.name + " over to the Homebrew cask " + token,
                                     "Übergebe " + app.name + " an den Homebrew-Cask " + token);
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

// Plans two commands, the install with the new manager and the removal from pip, or one skipped
// item and no command. Half a move is never planned: both programs and both operands are settled
// first.
ActionPlanner::Plan AdoptionService::planMigration(const AdoptionReport::PythonTool& tool, ManagerKind to,
                                                   const ScanReport& report) {
    ActionPlanner::Plan plan;
    auto skip = [&](std::string reason) { plan.skipped.push_back({tool.packageId, std::move(reason), std::nullopt}); };
    auto pip = ActionPlanner::executable(ManagerKind::pip, report);
    auto target = ActionPlanner::executable(to, report);
    std::string display = ManagerKinds::displayName(to);
    if (!pip || !target) {
        skip(tr(display + " is not installed", display + " ist nicht installiert"));
        return plan;
    }
    // The try forms give nothing instead of throwing, so a name or version that can't be an
    // argument ends in a skipped item with its text escaped.
    auto name = Operand::tryName(tool.name);
    auto version = Operand::tryVersion(tool.installedVersion);
    if (!name || !version) {
        std::string shown =
            text::withInvisiblesEscaped(tool.name) + " " + text::withInvisiblesEscaped(tool.installedVersion);
        skip(tr("“" + shown + "” cannot be handed to " + display,
                "„" + shown + "“ lässt sich nicht an " + display + " übergeben"));
        return plan;
    }

    // The version installed now: a move changes where the tool lives, not which release it is.
    Operand pinned = Operand::joined(*name, Option("=="), *version);
    PlannedCommand install;
    install.manager = to;
    install.executable = *target;
    // uv keeps its tools behind a subcommand: "uv tool install black==24.1.0" against "pipx
    // install black==24.1.0".
    install.arguments =
        (to == ManagerKind::uv ? CommandArguments{"tool", "install", pinned} : CommandArguments{"install", pinned});
    install.privilege = PrivilegeRequirement::none;
    // This is the ID the tool will have under its new manager; the removal below carries the ID of
    // the pip package.
    install.packageIDs = {ManagedPackage::makeID(to, tool.name)};
    install.title = tr("Installing " + tool.name + " with " + display, "Installiere " + tool.name + " mit " + display);

    // --yes answers pip's question beforehand, which would otherwise wait for input.
    CommandArguments removal{"uninstall", "--yes"};
    // pip refuses to change an environment marked as externally managed (PEP 668) unless this
    // option is given.
    if (tool.externallyManaged) removal.add("--break-system-packages");
    removal.add(*name);
    PlannedCommand remove;
    remove.manager = ManagerKind::pip;
    remove.executable = *pip;
    remove.arguments = removal;
    // The tool entry does not record whether privileges are needed, so its package is looked up in
    // the report. If it is no longer there, the removal is planned without them.
    auto package = std::find_if(report.packages.begin(), report.packages.end(),
                                [&](const ManagedPackage& candidate) { return candidate.id() == tool.packageId; });
    remove.privilege = package != report.packages.end() && package->requiresPrivileges ? PrivilegeRequirement::root
                                                                                       : PrivilegeRequirement::none;
    remove.packageIDs = {tool.packageId};
    remove.title = tr("Removing the pip copy of " + tool.name, "Entferne die pip-Kopie von " + tool.name);
    // The install must stay first: were the pip copy removed before it, a failed install would
    // leave the user without the tool.
    plan.commands = {std::move(install), std::move(remove)};
    return plan;
}

} // namespace brindlewick
