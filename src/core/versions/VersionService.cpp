/*
 * Finds out which versions of one package a manager offers. versions() resolves the adapter and
 * its program, requests the catalog, looks up the recorded previous version and passes all of it
 * to the static assemble(), which merges in the installed package and decides which abilities to
 * offer. For Homebrew with a report, the alternatives are rebuilt afterwards. The manager checks
 * come first, so an unsuitable or missing manager throws before a catalog is requested.
 */
#include "core/versions/VersionService.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/versions/HomebrewLink.hpp"
#include "core/versions/VersionError.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/VersionOrder.hpp"

namespace brindlewick {

// The context is kept as a bare pointer and not owned, so it must outlive the service.
VersionService::VersionService(ActionPlanner planner, ExecutableLocator locator, VersionStore versionStore,
                               const Context* context)
    : planner_(std::move(planner)), locator_(std::move(locator)), versionStore_(std::move(versionStore)),
      context_(context) {}

VersionList VersionService::versions(ManagerKind manager, const std::string& identifier,
                                     const ManagedPackage* installed, const std::optional<ScanReport>& report) const {
    if (!ManagerKinds::isPackageManager(manager)) throw VersionError::notAPackageManager(manager);
    const PackageManagerAdapter* adapter = planner_.adapter(manager);
    if (!adapter) throw VersionError::notAPackageManager(manager);
    auto executable = adapter->locate(locator_);
    if (!executable) throw VersionError::managerMissing(manager);

    ProcessRunner runner(locator_, ProcessRunner::Duration(60));
    ManagerContext context;
    context.executable = *executable;
    // Borrows the local runner, so this context must not be used after versions() returns.
    context.runner = &runner;
    context.options.checkOutdated = false;
    context.options.timeout = std::chrono::seconds(60);
    context.options.refreshIndex = true;
    context.context = context_;

    // The installed record's identifier wins over the argument; the catalog request, the store
    // lookup and the list's ID all use this one name.
    std::string name = installed ? installed->identifier() : identifier;
    VersionCatalog catalog;
    if (adapter->supportsVersionList()) {
        catalog = adapter->versions(name, installed, context);
    } else {
        std::string english = ManagerKinds::displayName(manager, false);
        std::string german = ManagerKinds::displayName(manager, true);
        catalog.note =
            tr(english + " only offers the current version.", german + " bietet nur die aktuelle Version an.");
    }
    std::optional<std::string> previous;
    if (auto entry = versionStore_.previous(ManagedPackage::makeID(manager, name))) previous = entry->version;

    Date now = context_ ? context_->now() : std::chrono::system_clock::now();
    VersionList list = assemble(catalog, *adapter, manager, name, installed, previous, now);

    if (manager == ManagerKind::brew && report) {
        // Families are compared by package name, not identifier. With "node@20" as reference the
        // family is "node", so an installed "node@22" is added while "node@20" itself is left out.
        std::string reference = installed ? installed->name : name;
        std::string family = HomebrewLink::family(reference);
        std::vector<std::string> alternatives;
        for (const auto& package : report->packages)
            if (package.manager() == ManagerKind::brew && package.name != reference &&
                HomebrewLink::family(package.name) == family)
                alternatives.push_back(package.id());
        // Catalog entries follow the report's, without repeats: A from the report and A, B from
        // the catalog give A, B.
        for (const auto& alternative : list.alternatives)
            if (std::find(alternatives.begin(), alternatives.end(), alternative) == alternatives.end())
                alternatives.push_back(alternative);
        list.alternatives = std::move(alternatives);
    }
    return list;
}

VersionList VersionService::assemble(const VersionCatalog& catalog, const PackageManagerAdapter& adapter,
                                     ManagerKind manager, const std::string& identifier,
                                     const ManagedPackage* installed, const std::optional<std::string>& previous,
                                     Date now) {
    std::vector<VersionList::Version> versions = catalog.versions;
    if (installed) {
        // Taken before anything is marked, so an active mark from the catalog takes precedence
        // over the installed version.
        bool anyActive = std::any_of(versions.begin(), versions.end(), [](const auto& v) { return v.isActive; });
        auto found = std::find_if(versions.begin(), versions.end(),
                                  [&](const auto& v) { return v.version == installed->installedVersion; });
        if (found != versions.end()) {
            found->isInstalled = true;
            if (!anyActive) found->isActive = true;
        } else if (!anyActive) {
            // With 3.1 and 3.0 in the catalog, none active and 2.9 installed, 2.9 is appended as
            // installed and active; the sort below puts it in its place. Had the catalog marked
            // 3.1 active, nothing would be added.
            versions.emplace_back(installed->installedVersion, std::nullopt, true, true, std::nullopt, false);
        }
    }

    // Adapters that refuse a package (its source cannot be used) throw while building arguments: then the
    // ability is simply not offered.
    auto offers = [](auto&& build) {
        try {
            return build().has_value();
        } catch (const LocalizedError&) {
            // Only a LocalizedError counts as a refusal; an exception of another type leaves
            // assemble().
            return false;
        }
    };

    VersionList list;
    list.packageId = ManagedPackage::makeID(manager, identifier);
    list.manager = manager;
    list.identifier = identifier;
    if (installed) list.installedVersion = installed->installedVersion;
    // The catalog's latest version wins, then the one in the installed record; without either it
    // stays absent.
    list.latestVersion = catalog.latest ? catalog.latest : installed ? installed->latestVersion : std::nullopt;
    list.versions = VersionOrder::newestFirst(std::move(versions));
    if (installed) {
        bool blocked = adapter.updateBlockReason(*installed).has_value();
        // The version text is only a probe: the arguments built from it are thrown away, and only
        // whether they exist counts. A blocked package skips the probe.
        list.canSwitch = !blocked && offers([&] { return adapter.switchVersionArguments(*installed, "0.0.0_0"); });
        list.canReinstall = !blocked && offers([&] { return adapter.reinstallArguments(*installed); });
        if (previous && *previous != installed->installedVersion) list.previousVersion = previous;
    } else {
        // Without an installed record no arguments can be built, so the adapter's general ability
        // decides.
        list.canSwitch = adapter.supportsExactVersion();
    }
    list.alternatives = catalog.alternatives;
    list.note = catalog.note;
    list.generatedAt = now;
    return list;
}

} // namespace brindlewick
