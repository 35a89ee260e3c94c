// Scanning one manager, and the decision whether to ask for the newest release of a manager.
#include <algorithm>
#include <chrono>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/IndexRefresher.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/util/Stop.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"
#include "core/util/Background.hpp"

namespace brindlewick {

namespace {

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

std::optional<std::string> SystemScanner::latestToolVersion(const PackageManagerAdapter& adapter,
                                                            const ManagerContext& context) {
    if (!adapter.toolUpdate(context.executable)) return std::nullopt;
    // Copies that came with Homebrew or the system are updated by those, never by the manager itself.
    if (ManagerOrigins::of(context.executable) != ManagerOrigin::own) return std::nullopt;
    try {
        return adapter.latestToolVersion(context);
    } catch (...) {
        return std::nullopt;
    }
}

SystemScanner::Scanned SystemScanner::scanOne(const PackageManagerAdapter& adapter, const ScanOptions& options,
                                              IndexRefresher& refresher, StopToken stop) const {
    auto start = std::chrono::steady_clock::now();
    std::optional<std::filesystem::path> executable = adapter.locate(locator_);
    if (!executable) {
        return {ManagerStatus(adapter.kind(), false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                {}};
    }
    ManagerContext context = makeContext(*executable, options, stop);

    // Why the manager's index could not be refreshed: its newest versions are then those of the last refresh.
    std::optional<std::string> refreshFailure;
    if (options.checkOutdated && options.refreshIndex) {
        if (auto refresh = adapter.indexRefresh()) {
            // The refresh is shared with other managers of the same key and is not ended when this manager's
            // task is cancelled, so it runs without this task's stop token; the stop of the whole run ends it.
            ManagerContext refreshContext = makeContext(*executable, options, context_->stopToken());
            refreshFailure = refresher.run(
                *refresh, [refreshContext, arguments = refresh->arguments] { refreshContext.run(arguments, {0}, {}); });
        }
    }

    auto versionTask = inBackground([&adapter, &context]() -> std::optional<std::string> {
        try {
            return adapter.detectVersion(context);
        } catch (...) {
            return std::nullopt;
        }
    });
    Background<std::optional<std::string>> latestTask;
    if (options.checkOutdated)
        latestTask = inBackground([&adapter, &context] { return latestToolVersion(adapter, context); });

    std::vector<ManagedPackage> packages;
    std::exception_ptr failure;
    // The reason alone (how to start it) when the manager's daemon or service is not running.
    std::optional<std::string> notRunning;
    // A listing that succeeded while a secondary query failed: the packages stay, the message is shown.
    std::optional<std::string> warning;
    bool newestUnknown = false;
    try {
        try {
            packages = adapter.scan(context);
        } catch (const PartialScanError& partial) {
            packages = partial.packages();
            warning = partial.what();
            newestUnknown = partial.unknown() == PartialScanError::Unknown::newestVersions;
        }
        // A package of a manager whose identifier could never be handed to it (an option, control characters,
        // invisible marks, a piece of a composite identifier that begins with "-") is not listed: nothing could
        // act on it, and a person would read a cleaned name that is not the package's. Nor is a package of a
        // manager whose identifier or name is a path ("../../../usr", "/etc/passwd", "~root", an address): the
        // usage, size and licence readers put them below the manager's folders, and no manager names a package
        // of its own that way. A Go program built from files is named by its path, as its adapter defines it; a
        // display name (a cask's "Tab bed App") may hold anything but a path.
        // What an install source found on the disk (an app, an installer package, a loose tool, an SDK) is
        // listed whatever its file name holds: no manager is ever handed its name, and what acts on it checks
        // its path again.
        // A package left out is named in the manager's warning (escaped, as it is), never dropped without a word.
        std::vector<std::string> refusedNames;
        std::erase_if(packages, [&adapter, &refusedNames](const ManagedPackage& package) {
            if (!ManagerKinds::isPackageManager(package.manager())) return false;
            bool pathIdentifier = adapter.identifierIsPath(package);
            bool refused = !Operand::isAcceptableIdentifier(package.identifier()) ||
                           (!pathIdentifier && !Operand::tryName(package.identifier())) ||
                           (!pathIdentifier && Operand::isPathLike(package.name));
            if (refused) refusedNames.push_back("“" + text::withInvisiblesEscaped(package.identifier()) + "”");
            return refused;
        });
        if (!refusedNames.empty()) {
            std::string n = std::to_string(refusedNames.size());
            std::string names = text::join(refusedNames, ", ");
            std::string said = tr(n +
                                      " packages are not listed, as their names could never be handed to the "
                                      "manager: " +
                                      names,
                                  n +
                                      " Pakete werden nicht aufgeführt, da ihre Namen nie an den Manager "
                                      "übergeben werden könnten: " +
                                      names);
            warning = warning ? *warning + "; " + said : said;
        }
        for (auto& package : packages) {
            // What an answer gave as the newest version is dropped when it cannot be one; the newest versions
            // of the manager are then not known, and the warning says which answer was refused.
            if (package.latestVersion && !ManagerArguments::isPlausibleVersion(*package.latestVersion)) {
                std::string id = text::withInvisiblesEscaped(package.id());
                std::string given = text::withInvisiblesEscaped(*package.latestVersion);
                std::string refused =
                    tr("the newest version given for " + id + " is no version: “" + given + "”",
                       "die für " + id + " angegebene neueste Version ist keine Version: „" + given + "“");
                warning = warning ? *warning + "; " + refused : refused;
                newestUnknown = true;
                package.latestVersion.reset();
                package.isOutdated = false;
                package.outdatedChecked = false;
            }
            if (package.installedAt) continue;
            if (auto date = adapter.usageHints(package, *executable).installDate()) {
                package.installedAt = date;
                package.metadata["installedAtSource"] = "filesystem";
            }
        }
    } catch (const ManagerNotRunningError& error) {
        failure = std::current_exception();
        notRunning = error.detail();
    } catch (...) {
        failure = std::current_exception();
    }
    if (refreshFailure && !failure) {
        std::string said =
            tr("its index could not be refreshed, so its newest versions may be old (" + *refreshFailure + ")",
               "sein Index konnte nicht aufgefrischt werden, die neuesten Versionen sind daher "
               "womöglich veraltet (" +
                   *refreshFailure + ")");
        warning = warning ? said + "; " + *warning : said;
    }

    std::optional<std::string> version = versionTask.get();
    std::int64_t durationMs = millisecondsSince(start);
    std::optional<std::string> latest = latestTask.valid() ? latestTask.get() : std::nullopt;
    if (version && !ManagerArguments::isPlausibleVersion(*version)) version.reset();
    if (latest && !ManagerArguments::isPlausibleVersion(*latest)) latest.reset();
    std::string path = executable->string();

    if (failure) {
        ManagerStatus status(adapter.kind(), true, path, version, std::nullopt, std::nullopt, durationMs,
                             notRunning.value_or(messageOf(failure)), latest, std::nullopt);
        status.notRunning = notRunning.has_value();
        return {std::move(status), {}};
    }
    int outdated = 0;
    for (const auto& package : packages)
        if (package.isOutdated) ++outdated;
    int count = static_cast<int>(packages.size());
    // Each package says itself whether its newest version was checked, as its adapter's look-up went
    // (NewestVersions.hpp); a manager without a check has none checked.
    if (!adapter.supportsOutdatedCheck())
        for (auto& package : packages) package.outdatedChecked = false;
    // The count of outdated packages follows the packages: a manager has none when its newest versions could
    // not all be learnt, or when none of its packages was checked (it has no check, the check was skipped and
    // its listing gives no newest versions, or nothing looks its packages up): that is no "0 outdated". A
    // manager without packages has its count when the check ran.
    bool anyChecked = std::any_of(packages.begin(), packages.end(),
                                  [](const ManagedPackage& package) { return package.outdatedChecked; });
    std::optional<int> outdatedCount;
    if (adapter.supportsOutdatedCheck() && !newestUnknown && (packages.empty() ? options.checkOutdated : anyChecked))
        outdatedCount = outdated;
    return {ManagerStatus(adapter.kind(), true, path, version, count, outdatedCount, durationMs, warning, latest,
                          std::nullopt),
            std::move(packages)};
}

std::vector<ManagerStatus> SystemScanner::detectManagers(const std::optional<std::set<ManagerKind>>& managers,
                                                         bool checkLatest, StopToken stop) const {
    // Fixed options: adapters read them from the context as in a scan, and the caller cannot change them.
    ScanOptions options;
    options.checkOutdated = true;
    options.timeout = std::chrono::seconds(120);
    options.refreshIndex = true;

    std::vector<ManagerStatus> statuses;
    {
        JoinedStop joined(std::move(stop), context_->stopToken());
        TaskGroup<ManagerStatus> group(joined.token());
        for (const auto& adapter : selected(managers)) {
            group.spawn([this, adapter, options, checkLatest](StopToken token) {
                auto start = std::chrono::steady_clock::now();
                auto executable = adapter->locate(locator_);
                if (!executable)
                    return ManagerStatus(adapter->kind(), false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                ManagerContext context = makeContext(*executable, options, token);
                Background<std::optional<std::string>> latestTask;
                if (checkLatest)
                    latestTask = inBackground([&adapter, &context] { return latestToolVersion(*adapter, context); });
                std::optional<std::string> version;
                try {
                    version = adapter->detectVersion(context);
                } catch (...) {
                }
                std::int64_t durationMs = millisecondsSince(start);
                std::optional<std::string> latest = latestTask.valid() ? latestTask.get() : std::nullopt;
                return ManagerStatus(adapter->kind(), true, executable->string(), version, std::nullopt, std::nullopt,
                                     durationMs, std::nullopt, latest, std::nullopt);
            });
        }
        while (auto status = group.next()) statuses.push_back(std::move(*status));
    }
    sortManagers(statuses);
    return statuses;
}

} // namespace brindlewick
