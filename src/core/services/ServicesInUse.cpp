/*
 * Answers which of the given packages have something running, by merging two listings into one map
 * of phrases per package ID. The ID prefixes decide which listings are made, Homebrew's services
 * come first, and launchd's items are then added or dropped depending on what the map already
 * holds.
 */
#include "core/services/ServicesInUse.hpp"

#include "core/Context.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/services/BrewServices.hpp"
#include "core/services/LaunchItems.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::map<std::string, std::string> ServicesInUse::find(const Context& context,
                                                       const std::set<std::string>& packageIds) {
    bool formula = false;
    bool app = false;
    for (const auto& id : packageIds) {
        formula = formula || text::startsWith(id, "brew:");
        app = app || text::startsWith(id, "app:");
    }
    std::map<std::string, std::vector<std::string>> running;
    if (formula) {
        ServiceList services = BrewServices(ExecutableLocator::fromContext(context)).list(context.now);
        for (const auto& service : services.services)
            if (service.running && packageIds.count(service.packageId))
                running[service.packageId].push_back(tr("the service " + service.name + " (brew services)",
                                                        "der Dienst " + service.name + " (brew services)"));
    }
    if (formula || app) {
        LaunchItemList items = LaunchItems::fromContext(context).list(context.now());
        // The test is `loaded`, not a live process, so an item waiting for its next start counts
        // too.
        for (const auto& item : items.items) {
            // A Homebrew service's own launch item is the service named above.
            if (!item.loaded || !item.packageId || !packageIds.count(*item.packageId)) continue;
            // This relies on the Homebrew pass having run first. If that listing came back empty,
            // the package has no entry yet and its launch item is still reported, so the package
            // does not look idle.
            if (item.kind == LaunchItem::Kind::homebrewService && running.count(*item.packageId)) continue;
            running[*item.packageId].push_back(tr("the launch item " + item.label, "das Startobjekt " + item.label));
        }
    }
    std::map<std::string, std::string> result;
    for (const auto& [id, what] : running) result[id] = text::join(what, ", ");
    return result;
}

} // namespace brindlewick
