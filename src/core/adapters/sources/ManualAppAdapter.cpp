/*
 * Finds app bundles that neither the App Store nor a Homebrew cask owns and builds the commands
 * that move them to the Trash. scan() reads bundles while brew runs in the background, drops the
 * cask apps by file name, then asks the update feeds in parallel and turns each remaining bundle
 * into a package through package(). The bundle's path becomes the package identifier, and the
 * later actions work from that identifier and the metadata alone. Before a move, the path is
 * checked again against the current Applications folders. Nothing here moves a file itself: the
 * methods return arguments for the fixed mover.
 */
#include "core/adapters/sources/ManualAppAdapter.hpp"

#include <map>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TaskGroup.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "core/util/Background.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

ManualAppAdapter::ManualAppAdapter(const Context& context)
    : PackageManagerAdapter(ManagerKind::app, "mv"), context_(&context) {}

namespace fs = std::filesystem;

namespace {

constexpr double feedTimeout = 10;

// The newest version and whether the app is behind it.
std::pair<std::optional<std::string>, bool> newest(const AppBundle& bundle, const std::string& installed,
                                                   const SparkleChecker::Release& release) {
    // Short versions decide when both sides have one. With 2.1 installed and 2.0 in the feed, the
    // result is 2.1 and not outdated, and the builds are never compared.
    if (release.shortVersion && bundle.version) {
        int order = SparkleChecker::compare(*release.shortVersion, *bundle.version);
        if (order > 0) return {*release.shortVersion, true};
        if (order < 0) return {installed, false};
    }
    // Reached when the short versions tie or one is missing. With 2.0 on both sides and build 210
    // against 205, the app is outdated although the newest version also reads 2.0. Without a short
    // version in the feed, its build number is shown instead.
    if (release.build && bundle.build && SparkleChecker::compare(*release.build, *bundle.build) > 0)
        return {release.shortVersion ? *release.shortVersion : *release.build, true};
    // The installed version is reported as the newest, not left empty, because package() takes a
    // present value as the sign that the app was checked.
    return {installed, false};
}

} // namespace

std::optional<Operand> ManualAppAdapter::bundleInside(const fs::path& bundle, const std::vector<fs::path>& roots) {
    for (const auto& root : roots)
        if (auto inside = Operand::tryPathInside(bundle, root)) return inside;
    return std::nullopt;
}

// Two checks that cover different things: bundleInside() resolves links and tests where the bundle
// really lies, while isMovableBundle() tests the path as written. The resolved path is returned,
// so the move acts on the place that was checked.
Operand ManualAppAdapter::movableBundle(const ManagedPackage& package) const {
    auto roots = AppInventory::defaultRoots(*context_);
    fs::path bundle(package.identifier());
    auto inside = bundleInside(bundle, roots);
    if (!inside || !isMovableBundle(bundle, roots))
        throw LocalizedError(
            quoted(package.identifier()) + " is not an app bundle in an Applications folder – not moved",
            quoted(package.identifier()) + " ist kein App-Bundle in einem Programme-Ordner – nicht verschoben");
    return *inside;
}

bool ManualAppAdapter::isSetapp(const fs::path& bundle) {
    fs::path folder = bundle.parent_path();
    return folder.filename() == "Setapp" && folder.parent_path().filename() == "Applications";
}

// The unnamed last parameter has no effect: whether the app was checked follows from `latest`,
// which stays empty without a release.
ManagedPackage ManualAppAdapter::package(const AppBundle& bundle, const std::optional<SparkleChecker::Release>& release,
                                         bool) {
    bool setapp = isSetapp(bundle.url);
    std::string path = bundle.url.string();
    // The text shown falls back from short version to build to a dash, so a bundle that declares
    // neither still has something to display.
    std::string installed = bundle.version ? *bundle.version : bundle.build ? *bundle.build : "–";
    std::optional<std::string> latest;
    bool outdated = false;
    if (release && !setapp) std::tie(latest, outdated) = newest(bundle, installed, *release);

    std::map<std::string, std::string> metadata{{"path", path}};
    if (bundle.bundleID) metadata["bundleID"] = *bundle.bundleID;
    if (setapp) metadata["store"] = "Setapp";
    // updateBlockReason() reads "store" and "sparkleFeed" back from this metadata to choose its
    // advice. A Setapp app gets no feed entry even if its bundle names one, because Setapp updates
    // it.
    if (!setapp && bundle.sparkleFeed) metadata["sparkleFeed"] = *bundle.sparkleFeed;
    if (bundle.build) metadata["build"] = *bundle.build;
    std::optional<std::string> description;
    if (setapp) description = tr("Installed and updated by Setapp", "Über Setapp installiert und aktualisiert");
    // Moving a bundle removes its entry from the parent folder, so write access to the bundle
    // alone is not enough. Lacking either one marks the package as privileged.
    bool privileged = !(WriteAccess::isWritable(bundle.url.parent_path()) && WriteAccess::isWritable(bundle.url));
    ManagedPackage package(ManagerKind::app, path, bundle.name, installed, latest, outdated,
                           ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                           std::vector<std::string>{}, description, std::nullopt, bundle.dateAdded, privileged,
                           std::move(metadata));
    // Only an app whose feed answered was checked: one without a feed, a Setapp app (Setapp updates it) and
    // one whose feed failed were asked nothing that tells their newest version.
    package.outdatedChecked = latest.has_value();
    return package;
}

std::set<std::string> ManualAppAdapter::caskAppNames(const ProcessRunner& runner, const Context& context) {
    std::set<std::string> names;
    try {
        auto brew = ExecutableLocator::fromContext(context).locate("brew");
        if (!brew) return names;
        auto result = runner.run(*brew, {"info", "--json=v2", "--installed", "--cask"}, ProcessRunner::Duration(60));
        for (const auto& cask : HomebrewCaskAdapter::parse(result.stdoutString()))
            for (auto& name : HomebrewCaskAdapter::appNames(cask)) names.insert(std::move(name));
    } catch (...) {
        // Names gathered before the failure are dropped too. scan() then removes no bundle as
        // owned by a cask, and the listing goes on.
        return {};
    }
    return names;
}

bool ManualAppAdapter::isMovableBundle(const fs::path& bundle, const std::vector<fs::path>& roots) {
    // Comparing with the normalised form refuses paths such as /Applications/../tmp/Foo.app, which
    // would otherwise have to be resolved before their folder could be compared.
    if (!bundle.is_absolute() || bundle.lexically_normal() != bundle || bundle.extension() != ".app") return false;
    std::error_code error;
    // symlink_status does not follow links, so a link named Foo.app counts as a link here and is
    // refused, even if it points to a real bundle.
    auto status = fs::symlink_status(bundle, error);
    if (error || !fs::is_directory(status)) return false;
    fs::path folder = bundle.parent_path();
    for (const auto& root : roots) {
        fs::path normalRoot = root.lexically_normal();
        if (folder == normalRoot) return true;
        // One level of sub-folder is allowed. With the root /Applications, Foo.app and
        // Utilities/Foo.app pass, but A/B/Foo.app does not, since the parent of B is A and not the
        // root.
        if (folder.parent_path() == normalRoot) {
            auto folderStatus = fs::symlink_status(folder, error);
            return !error && fs::is_directory(folderStatus);
        }
    }
    return false;
}

std::optional<fs::path> ManualAppAdapter::locate(const ExecutableLocator&) const {
    if (isExecutableFile(TrashDestination::mover)) return fs::path(TrashDestination::mover);
    return std::nullopt;
}

std::vector<ManagedPackage> ManualAppAdapter::scan(const ManagerContext& context) const {
    // Started first so that brew runs while the bundles are read. The lambda holds references to
    // `context` and this adapter, which must stay valid until casks.get() returns.
    auto casks = inBackground([&] { return caskAppNames(*context.runner, *context_); });
    std::vector<AppBundle> bundles;
    for (auto& bundle : AppInventory::scan(AppInventory::defaultRoots(*context_), context_))
        if (!bundle.isAppStore) bundles.push_back(std::move(bundle));
    std::set<std::string> owned = casks.get();
    // Casks report file names without folders, so a bundle is matched by name whichever
    // Applications folder it lies in.
    std::erase_if(bundles, [&](const AppBundle& bundle) { return owned.count(bundle.fileName()) > 0; });

    // Keyed by bundle path because answers come back in the order they finish, not in the order of
    // `bundles`.
    std::map<fs::path, SparkleChecker::Release> releases;
    // Feeds that could not be read: the first error and how many there were, of how many asked.
    std::optional<std::string> feedError;
    std::size_t failedFeeds = 0;
    std::size_t askedFeeds = 0;
    if (context.options.checkOutdated) {
        using Answer = std::pair<fs::path, std::optional<SparkleChecker::Release>>;
        TaskGroup<Answer> group(context.stop);
        for (const auto& bundle : bundles) {
            if (isSetapp(bundle.url) || !bundle.sparkleFeed) continue;
            ++askedFeeds;
            // The path and the feed are copied into the task, so it does not depend on the loop
            // variable.
            group.spawn([url = bundle.url, feed = *bundle.sparkleFeed](StopToken stop) {
                return Answer{url, SparkleChecker::latest(feed, feedTimeout, stop)};
            });
        }
        for (;;) {
            // The try block sits inside the loop so that one unreadable feed does not keep the
            // remaining answers from being collected.
            try {
                auto answer = group.next();
                if (!answer) break;
                // A feed that answers without a release leaves no entry: its app is not marked as
                // checked, but it does not count as a failed feed either.
                if (answer->second) releases.emplace(answer->first, *answer->second);
            } catch (const CancellationError&) {
                // Cancelling ends the whole scan. This handler comes before the general one so
                // that a cancelled lookup is not counted as an unreadable feed.
                throw;
            } catch (const std::exception& error) {
                ++failedFeeds;
                if (!feedError) feedError = error.what();
            }
        }
    }

    std::vector<ManagedPackage> packages;
    for (const auto& bundle : bundles) {
        auto found = releases.find(bundle.url);
        std::optional<SparkleChecker::Release> release;
        if (found != releases.end()) release = found->second;
        packages.push_back(package(bundle, release, context.options.checkOutdated));
    }
    // An app whose feed could not be read was not checked: never "up to date". The apps whose feeds answered
    // were.
    if (feedError) {
        std::string failed = std::to_string(failedFeeds);
        std::string asked = std::to_string(askedFeeds);
        // The full list travels inside the error, so the caller still gets the packages. With 2
        // failures among 9 feeds the text starts "2 of 9 update feeds", followed by the first
        // error.
        throw PartialScanError(
            std::move(packages),
            tr(failed + " of " + asked + " update feeds could not be read: " + *feedError,
               failed + " von " + asked + " Update-Feeds konnten nicht gelesen werden: " + *feedError));
    }
    return packages;
}

CommandArguments ManualAppAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    // Throws for a bundle that may not be moved, before a destination is worked out.
    Operand bundle = movableBundle(package);
    fs::path destination = TrashDestination::path(bundle.text(), context_->now(), context_->homeDirectory);
    return TrashDestination::moveArguments(bundle.text(), destination);
}

fs::path ManualAppAdapter::uninstallExecutable(const fs::path&) const { return TrashDestination::mover; }

// Gives the same link-resolved path that uninstallArguments() uses as the source of the move, and
// throws in the same cases.
std::optional<fs::path> ManualAppAdapter::trashedPath(const ManagedPackage& package) const {
    return fs::path(movableBundle(package).text());
}

// A reason comes back in every case, which matches updateArguments() returning no commands.
std::optional<std::string> ManualAppAdapter::updateBlockReason(const ManagedPackage& package) const {
    auto store = package.metadataEntry("store");
    if (store && *store == "Setapp")
        return tr("Setapp updates it – open Setapp to see pending updates",
                  "Setapp aktualisiert sie – Setapp öffnen, um anstehende Updates zu sehen");
    if (package.metadataEntry("sparkleFeed"))
        return tr("updates itself – open the app and choose “Check for Updates”",
                  "aktualisiert sich selbst – App öffnen und „Nach Updates suchen“ wählen");
    return tr("download the new version from the vendor", "neue Version beim Hersteller herunterladen");
}

std::optional<std::string> ManualAppAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    auto roots = AppInventory::defaultRoots(*context_);
    // The same two checks as movableBundle(), answered with a text and not an exception. Keep both
    // in step, or an uninstall offered here would throw when its arguments are built.
    if (isMovableBundle(package.identifier(), roots) && bundleInside(package.identifier(), roots)) return std::nullopt;
    return tr(quoted(package.identifier()) + " is not an app bundle in an Applications folder – not moved",
              quoted(package.identifier()) + " ist kein App-Bundle in einem Programme-Ordner – nicht verschoben");
}

UsageHints ManualAppAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // Only an app inside an Applications folder is ever measured or opened.
    auto inside = bundleInside(package.identifier(), AppInventory::defaultRoots(*context_));
    // Being inside a root is enough here. The stricter rules of isMovableBundle() apply to moving,
    // so an app nested deeper still gets hints.
    if (!inside) return hints;
    hints.apps = {fs::path(inside->text())};
    hints.sizePaths = {fs::path(inside->text())};
    return hints;
}

std::vector<DetailSection> ManualAppAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto inside = bundleInside(package.identifier(), AppInventory::defaultRoots(*context_));
    if (!inside) return {};
    return DetailSections::plistSection("Info.plist", fs::path(inside->text()) / "Contents/Info.plist");
}

} // namespace brindlewick
